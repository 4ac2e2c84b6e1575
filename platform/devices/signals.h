#pragma once
// The signals the door handles.
// - SIGHUP and SIGTERM count as a lost carrier (HangupSignalled, in
//   platform.h): the handler notes the signal and writes a byte to the wake
//   pipe, so that a wait watching its read end ends at once. They interrupt
//   a system call that blocks (no SA_RESTART).
// - Every other signal that would end the door (SIGINT, SIGQUIT, SIGUSR1,
//   SIGALRM, ..., and the crash signals) gives the terminals back first and
//   then ends the door as that signal ends it. One that the door inherited
//   ignored stays ignored (crash signals aside).
// - SIGPIPE and SIGXFSZ are ignored: a closed socket or a file size limit is
//   an error to report, not a death.

// `onEnding` (may be null) is called from the handler of a signal that
// ends the door, once the terminals are given back: async-signal-safe.
void SignalsStart(void (*onEnding)());
// The read end of the wake pipe, or -1. The wait watches it.
int SignalWakeFd();
// After the wait's sleep: the wake pipe is read only when the wait saw a
// byte in it (or a hang-up signal, which writes one, came): an idle
// wake-up costs no read.
void SignalsAfterSleep(bool watched, short events);
// Writes a byte to the wake pipe: the wait ends at once, or the next one
// does not begin its sleep. Safe in a signal handler; a new signal that
// the door must see at once (SIGWINCH) calls it after setting its flag.
void WakeTheWait();
// Reads what the wake pipe holds (pipe2(O_NONBLOCK): it never blocks).
void DrainWakePipe();
// SIGHUP or SIGTERM, whichever came first; 0 while none has come.
int HangupSignalNumber();
