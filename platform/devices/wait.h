#pragma once
// What the wait saw. The wait (WaitForInput, in wait.cpp) alone
// keeps it: after each sleep it notes the poll events it saw on each
// source. A device's first look after the wait takes them instead of a
// system call of its own: a read where nothing was seen, a carrier check
// where no hang-up was seen, need none.
//
// A new source of the wait gets a WaitSource here and a row in
// WaitForInput's list of sources; its device then takes what the wait saw
// with TakeWaitSaw.

// The sources the wait sleeps on.
enum class WaitSource : int { Line, Keyboard, Signals, Consoles };
constexpr int kWaitSourceCount = 4;

// The looks a device makes after a wait; each takes what the wait saw once.
enum class WaitLook : int { Read, Carrier };
constexpr int kWaitLookCount = 2;

// Sets `events` to the poll events (POLLIN, POLLHUP, POLLRDHUP, ...) that
// the last wait saw on `source`, for the first look of kind `look` after
// it, and gives true; gives false when nothing is known: the wait has not
// looked at the source since this look last took it, or it was forgotten.
bool TakeWaitSaw(WaitSource source, WaitLook look, short& events);

// What the last wait saw is out of date. Whatever lets time pass or reads
// a source outside the wait and the devices' own looks must call this
// before the next poll looks: today the run of a sysop program
// (RunProgram), after which a caller may have hung up or typed.
void ForgetWaitSaw();
