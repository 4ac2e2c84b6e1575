#include "fake/fake_platform.h"

#include <pthread.h>

#include <cstdlib>

#include "adder/main_flow.h"
#include "door/time_accounting.h"

FakeWorld gFake;

namespace {

// A run's body goes on a thread of its own, so that an exit can end it at
// once, as it ends the door's process: pthread_exit unwinds that thread's
// stack, running the destructors on it, and FakeRun, joined with it, gives
// the code.
struct Run {
  const std::function<void()>* body;
  int code;
};
// The run this thread carries: set on a run's own thread only.
thread_local Run* thisRun = nullptr;
constexpr int kWaitLimit = 100000;
constexpr size_t kRunStackSize = 16u << 20;  // room for a run under the sanitizers too

[[noreturn]] void EndRun(int code) {
  // An exit outside a run, or from another thread, has nothing to end.
  if (thisRun == nullptr) std::abort();
  thisRun->code = code;
  pthread_exit(nullptr);
}

void* RunBody(void* arg) {
  thisRun = static_cast<Run*>(arg);
  (*thisRun->body)();
  return nullptr;
}

}  // namespace

void FakeReset() {
  gFake = FakeWorld{};
  ScreenInit(gFake.screen);
  ResetAdderState();
  // The door's start, as main() marks it, at the fake clock's first time
  // and without a reading of it.
  gLastTime = gFake.now;
}

int FakeRun(const std::function<void()>& body) {
  if (thisRun != nullptr) std::abort();  // runs don't nest
  Run run{&body, kFakeReturned};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kRunStackSize);
  pthread_t thread;
  if (pthread_create(&thread, &attr, RunBody, &run) != 0) std::abort();
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  return run.code;
}

uint16_t CharKey(uint8_t ch) { return ch; }
uint16_t ExtendedKey(uint8_t scan) { return static_cast<uint16_t>(scan << 8); }

void TypeOnLine(const std::string& bytes) {
  for (char c : bytes) gFake.lineInput.push_back(static_cast<uint8_t>(c));
}

void TypeOnKeyboard(const std::string& bytes) {
  for (char c : bytes) gFake.keys.push_back(CharKey(static_cast<uint8_t>(c)));
}

// --- The platform functions ---------------------------------------------

void PlatformStart() {}

void PlatformExit(int code) { EndRun(code); }

void LineOpenAhead() {}

void LineOpen(uint8_t port) {
  gFake.lineOpened = true;
  gFake.openedPort = port;
}

bool LineByteWaiting() { return !gFake.lineInput.empty(); }

uint8_t LineReceiveByte() {
  if (gFake.lineInput.empty()) return 0xFF;
  uint8_t b = gFake.lineInput.front();
  gFake.lineInput.pop_front();
  return b;
}

void LineSendByte(uint8_t byte) { gFake.lineOutput.push_back(static_cast<char>(byte)); }

bool LineCarrier() {
  if (gFake.carrierDropsWhenInputEnds && gFake.lineInput.empty()) return false;
  return gFake.carrier;
}

void LineSendBytes(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) LineSendByte(bytes[i]);
}

void ConsoleWriteChars(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) ConsoleWriteChar(bytes[i]);
}

void ConsoleWriteChar(uint8_t byte) {
  gFake.local.push_back(static_cast<char>(byte));
  ScreenPut(gFake.screen, byte);
}

bool ConsoleWriteDirect(std::string_view text) {
  if (gFake.directFails) return false;
  gFake.local.append(text);
  gFake.direct.append(text);
  for (char c : text) ScreenPutDirect(gFake.screen, static_cast<uint8_t>(c));
  return true;
}

void ConsoleGetCursor(uint8_t& row, uint8_t& col) {
  ++gFake.polls;
  row = static_cast<uint8_t>(gFake.screen.row);
  col = static_cast<uint8_t>(gFake.screen.col);
}

void ConsoleSetCursor(uint8_t row, uint8_t col) {
  ScreenSetCursor(gFake.screen, row, col);
}

uint16_t KeyPeek() {
  if (!gFake.keys.empty()) return gFake.keys.front();
  if (gFake.keyboardEnds) gFake.keyboardEndSeen = true;
  return kNoKey;
}

uint16_t KeyTake() {
  uint16_t key = KeyPeek();
  if (!gFake.keys.empty()) gFake.keys.pop_front();
  return key;
}

bool KeyboardEnded() { return gFake.keyboardEndSeen && gFake.keys.empty(); }

void SysopDiagnostic(std::string_view text) {
  gFake.diagnostics.append(text);
  gFake.diagnostics.push_back('\n');
}

DosTime ClockRead() {
  ++gFake.clockReadCount;
  if (gFake.clockReads.empty()) return gFake.now;
  DosTime t = gFake.clockReads.front();
  gFake.clockReads.pop_front();
  return t;
}

void WaitForInput() {
  if (++gFake.waits > kWaitLimit) EndRun(kFakeStalled);
  if (gFake.onWait) {
    gFake.onWait();
    return;
  }
  if (gFake.lineInput.empty() && gFake.keys.empty()) EndRun(kFakeStalled);
}

uint16_t RunProgram(std::string_view path, std::string_view tail) {
  ProgramRun run{std::string(path), std::string(tail)};
  gFake.programRuns.push_back(run);
  return gFake.onProgram ? gFake.onProgram(run) : 0;
}

int64_t MonotonicMs() { return gFake.monotonicMs; }

void PauseMs(int ms) {
  if (++gFake.pauses > kWaitLimit) EndRun(kFakeStalled);
  if (ms > 0) gFake.monotonicMs += ms;
  if (gFake.onPause) gFake.onPause();
}

void FlushOutput() { ++gFake.flushes; }

bool HangupSignalled() { return gFake.hangupSignalled; }

const char* HangupSignalName() {
  return gFake.hangupSignalled ? gFake.hangupSignalName.c_str() : "";
}

bool ConsoleIsSocket() { return gFake.consoleIsSocket; }

IdleStep IdleLimitStep() {
  if (gFake.idleSteps.empty()) return IdleStep::None;
  IdleStep step = gFake.idleSteps.front();
  gFake.idleSteps.pop_front();
  return step;
}

int IdleLimitMinutes() { return gFake.idleMinutes; }

void AttachedOpenSocket(std::string_view suffix) {
  gFake.consoleOffered = true;
  gFake.consoleSuffix = std::string(suffix);
}

void AttachedTellListing(std::string_view callerName, int16_t minutesLeft, NodeDoing doing) {
  gFake.listedName = std::string(callerName);
  gFake.listedMinutes = minutesLeft;
  gFake.listedDoing = doing;
}
