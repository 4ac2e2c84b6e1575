#pragma once
// The signals the door handles. SIGHUP and SIGTERM count as a lost carrier
// (HangupSignalled, in platform.h) and write a byte to the wake pipe, so
// that a wait watching its read end ends at once.

// Ignores SIGPIPE and SIGXFSZ, opens the wake pipe, installs the handlers.
void SignalsStart();
// The read end of the wake pipe, or -1.
int SignalWakeFd();
// Reads what the wake pipe holds (it never blocks).
void DrainWakePipe();
