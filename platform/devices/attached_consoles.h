#pragma once
// The attached consoles: the sysop's consoles on the node's Unix socket
// (attached_consoles.cpp), as the programs and the start and end see them.
// Their functions begin with `Attached`; those of the local console
// (local_console.h) with `Console` and `Keyboard`. AttachedOpenSocket and
// AttachedTellListing, which the door calls, are in platform.h.
#include <cstdint>
#include <string>

#include "platform/wire/console_protocol.h"
#include "platform/terminal/screen_model.h"

// At the start: the screen every attached console is drawn from (the local
// console's model, which outlives them).
void AttachedDrawFrom(const ScreenModel& screen);
// True while at least one console is attached.
bool AttachedAny();
// Draws what changed on the screen for every attached console, and hands
// each what it takes now without waiting (send(MSG_DONTWAIT)).
void AttachedDraw();

// The wait's source: one descriptor (an epoll set) that is readable whenever the socket
// or a console has something (a console attaching, keys, a console that
// takes its drawing again); -1 when no socket is offered.
int AttachedWaitFd();
// Serves what AttachedWaitFd reported, without waiting (epoll_wait, 0 ms).
void AttachedServe();
// After the wait's sleep: the consoles are served at once when it saw
// something there, so that one that attaches is drawn and the keys typed
// there are decoded before the next poll looks for them.
void AttachedAfterSleep(bool watched, short events);

// The consoles' keys, decoded as the local keyboard's.
bool AttachedKeysWaiting();
uint16_t AttachedKeyPeek();
uint16_t AttachedKeyTake();
int AttachedEscapeWaitMs();
// When a console last typed (monotonic milliseconds); 0: none has.
int64_t AttachedLastKeyMs();  // -1 unless a console's ESC is being told apart
// While a program runs: the bytes the consoles type go to `sink` as they
// are (nullptr: to the key decoders again).
void AttachedKeysTo(std::string* sink);

// What the listing says the door is doing (a program runs).
void AttachedTellDoing(NodeDoing doing);

// The door ends: each console is told its exit code, the socket removed.
void AttachedEnd(int exitCode);
// The same on the crash path: only removes the socket. Async-signal-safe.
void AttachedRemoveSocketNow();
