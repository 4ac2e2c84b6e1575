#pragma once
// A scripted stand-in for the door's devices, linked into the unit tests in
// place of the Linux ones: a fake line, keyboard, clock, console and program
// runner, and an exit that returns to the test once the run's stack is
// unwound.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/terminal/screen_model.h"

struct ProgramRun {
  std::string path;
  std::string tail;
};

struct FakeWorld {
  // The caller's line.
  bool lineOpened = false;
  int openedPort = -1;
  std::deque<uint8_t> lineInput;
  std::string lineOutput;
  bool carrier = true;
  bool carrierDropsWhenInputEnds = false;
  bool hangupSignalled = false;
  std::string hangupSignalName;  // with hangupSignalled: SIGHUP, SIGTERM

  // The local keyboard: PC key codes. With `keyboardEnds` it ends as a pipe
  // does: the first look that finds no key left sees its end.
  std::deque<uint16_t> keys;
  bool keyboardEnds = false;
  bool keyboardEndSeen = false;

  // The local console: the screen model, every byte written to it in order,
  // and the direct screen writer's bytes on their own.
  ScreenModel screen;
  std::string local;
  std::string direct;
  bool directFails = false;
  bool consoleIsSocket = false;  // standard input or output a socket

  // The sysop's log: each diagnostic, one a line, LF-ended.
  std::string diagnostics;

  // The clock: `clockReads` are handed out first, then `now` for ever.
  DosTime now = {10, 0, 0, 0};
  std::deque<DosTime> clockReads;
  int clockReadCount = 0;

  // The monotonic clock, in milliseconds: each pause moves it on.
  int64_t monotonicMs = 0;

  // Pauses (PauseMs): called at every one, after the clock moved on.
  std::function<void()> onPause;
  int pauses = 0;
  int flushes = 0;  // calls of FlushOutput

  // Waiting: called at every wait; without it, a wait with no input left
  // ends the run as stalled.
  std::function<void()> onWait;
  int waits = 0;

  // The idle limit: its minutes, and the step each poll is given, in
  // order (IdleStep::None once they are used up).
  int idleMinutes = 0;
  std::deque<IdleStep> idleSteps;

  // Programs.
  std::vector<ProgramRun> programRuns;
  std::function<uint16_t(const ProgramRun&)> onProgram;

  int polls = 0;  // cursor reads, a rough count of polls

  // The consoles' socket and listing.
  std::string consoleSuffix;
  bool consoleOffered = false;
  std::string listedName;
  int16_t listedMinutes = 0;
  NodeDoing listedDoing = NodeDoing::Field;
};

extern FakeWorld gFake;

constexpr int kFakeReturned = -1;  // the body returned without an exit
constexpr int kFakeStalled = -2;   // it waited for input that never comes

// Resets the fake, then the door's own state (ResetAdderState), to a fresh
// start; the door's start time is the fake clock's.
void FakeReset();
// Runs `body` on a thread of its own and waits for its end; gives the exit
// code it ended with, or one of the above. An exit unwinds the body's
// stack (pthread_exit), so that every object on it is destroyed; a run's
// body never leaves its thread, and runs don't nest.
int FakeRun(const std::function<void()>& body);

// Helpers for scripts.
uint16_t CharKey(uint8_t ch);      // a character key (scan code 0)
uint16_t ExtendedKey(uint8_t scan);  // an extended key (character 0)
void TypeOnLine(const std::string& bytes);
void TypeOnKeyboard(const std::string& bytes);
