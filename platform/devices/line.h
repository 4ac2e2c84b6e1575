#pragma once
// The caller's line, as the other devices and the start and end see it.
#include <cstdint>

// Opens the line for port `port` (0-based) and finds out what it is; a
// line that can't be opened is named on standard error and has no
// carrier. Changes no settings yet: LineSetUp does that.
void LineOpenDevice(uint8_t port);
// Raw 8-bit mode on a terminal line (tcsetattr) and O_NONBLOCK reads on an
// inherited one; what it changes is kept to be given back at the end.
void LineSetUp();
// At the end: sends what the caller is still owed, as far as the line
// takes it.
void LineEnd();

int LineFd();            // -1 when no line is open, or it has hung up
bool LineInputBuffered();
// The two halves of LineByteWaiting (platform.h): true when the answer is
// known without a read (in `waiting`: a byte is buffered); else the read,
// once what the caller and the screens are owed has left.
bool LineAnswersWithoutRead(bool& waiting);
bool LineReadWaiting();
void LineFlushOutput();
bool LineIsConsole();    // the line is the door's stdin or stdout
bool LineIsStandardError();  // the line is the door's standard error too

// The line as a source of the wait (wait.h).
// How long the wait may sleep: a quarter second for a line that can't
// report its hang-up by itself (a serial port that ignores its modem
// lines, CLOCAL; a pseudo-terminal, a socket or a serial port with modem
// control reports it to the wait), and no longer than the caller's held
// UTF-8 bytes may still wait for the rest of their character (the wait
// wakes then, for them to count as themselves); -1: any time.
int LineLongestSleepMs();
// What the wait saw on the line: the first read and the first carrier
// look after it take it, once each.
void LineAfterSleep(bool watched, short events);
void LineForgetSeen();
// When the caller's latest byte came (the monotonic clock's milliseconds):
// a data byte, before it is turned into CP437 (and even when it makes
// none); telnet's own commands are no bytes of the caller's. 0: none yet.
int64_t LineLastInputMs();
