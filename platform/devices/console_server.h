#pragma once
// The sysop's consoles on the node's Unix socket (console_server.cpp),
// as the console, the wait, the programs and the start and end see them.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/wire/console_protocol.h"
#include "platform/terminal/screen_model.h"

// True while at least one console is attached.
bool ConsolesAttached();
// Draws what changed on `screen` for every attached console, and hands
// each what it takes now without waiting.
void ConsolesDraw(const ScreenModel& screen);

// The wait's source: one descriptor that is readable whenever the socket
// or a console has something (a console attaching, keys, a console that
// takes its drawing again); -1 when no socket is offered.
int ConsolesWaitFd();
// Serves what ConsolesWaitFd reported, without waiting.
void ConsolesServe();

// The consoles' keys, decoded as the local keyboard's.
bool ConsoleKeysWaiting();
uint16_t ConsoleKeyPeek();
uint16_t ConsoleKeyTake();
int ConsoleEscapeWaitMs();  // -1 unless a console's ESC is being told apart
// While a program runs: the bytes the consoles type go to `sink` as they
// are (nullptr: to the key decoders again).
void ConsoleKeysTo(std::string* sink);

// What the listing says the door is doing (a program runs).
void ConsolesTellDoing(NodeDoing doing);

// The door ends: each console is told its exit code, the socket removed.
void ConsolesEnd(int exitCode);
// The same on the crash path: only removes the socket. Async-signal-safe.
void ConsolesRemoveSocketNow();
