#pragma once
// The local console (screen and keyboard), as the other devices and the
// start and end see it.
#include <cstdint>

// At the start: the screen's mode, the keyboard raw when it is a terminal.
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

void ConsoleFlush();
// The screen model, for the consoles that draw it.
struct ScreenModel;
const ScreenModel& ConsoleScreen();
bool ConsoleDrawsOnTerminal();
void ConsoleReleaseTerminal();  // before a program runs on the console
void ConsoleRetakeTerminal();   // after it
// One character of a program's text at the screen's cursor, shown as its
// CP437 glyph even where the byte is a control code of the console driver.
void ConsoleShowGlyph(uint8_t ch);

// How long a lone ESC from a keyboard (the local one, a console's) waits
// for the rest of a sequence before it counts as the Escape key.
constexpr int kEscapeWaitMs = 30;
int KeyboardFd();             // -1 when there is no (more) keyboard
bool KeyboardHasKeys();
int KeyboardEscapeWaitMs();   // -1 unless an ESC is being told apart
