#pragma once
// A caller who says nothing: the door's part of the idle limit
// (DIALROLL_IDLE_MINUTES), served at every poll.

// Rings the bell when a minute of silence is left, and ends the call when
// the limit is reached: the end line to the caller, the node and why in
// the sysop's log, then the end as on a lost carrier (exit code 1, no file
// changed).
void ServeIdleLimit();
