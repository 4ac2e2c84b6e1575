#pragma once
// The local console (screen and keyboard), as the other devices and the
// start and end see it.
#include <cstdint>

// At the start: the screen's mode, the keyboard raw (tcsetattr) when it is
// a terminal.
void ConsoleStart();
// At the end: what the screen is owed, the terminal's colours reset, the
// keyboard given back.
void ConsoleEnd();
// The line took the door's standard input or output: no local keyboard and
// no local screen from now on.
void ConsoleDetachFromLine();

// On a terminal: the cursor to the line below the screen's 80 x 25 area,
// so that what is written next comes after the screen.
void ConsoleMoveBelowScreen();

// Draws what the local screen is owed (the attached consoles are drawn
// by sysop_side.h's flush, which calls this).
void ConsoleFlush();
// True once after the screen changed: since the last call, something was
// written to it. The attached consoles are drawn only after a change, so
// that an idle wake-up costs them nothing.
bool ConsoleTakeChanged();
// The screen model, for the attached consoles that draw it.
struct ScreenModel;
const ScreenModel& ConsoleScreen();
bool ConsoleDrawsOnTerminal();
void ConsoleReleaseTerminal();  // before a program runs on the local console
void ConsoleRetakeTerminal();   // after it
// One character of a program's text at the screen's cursor, shown as its
// CP437 glyph even where the byte is a control code of the console driver.
void ConsoleShowGlyph(uint8_t ch);

// The local keyboard. The keyboard buffer the door reads (KeyPeek, in
// platform.h) holds its keys, then the attached consoles' (sysop_side.h).
int KeyboardFd();             // -1 when there is no (more) keyboard
bool KeyboardHasKeys();       // a key is decoded, to be taken
int KeyboardEscapeWaitMs();   // -1 unless an ESC is being told apart
// The next key, read from the keyboard when none is decoded yet; kNoKey
// when there is none.
uint16_t KeyboardPeek();
// Takes the decoded key (one KeyboardHasKeys or KeyboardPeek has seen).
uint16_t KeyboardTake();
// What the wait saw on the keyboard: the first read after it takes it.
void KeyboardAfterSleep(bool watched, short events);
void KeyboardForgetSeen();
// When the keyboard's latest byte came (monotonic milliseconds); 0: none.
int64_t KeyboardLastKeyMs();
