#pragma once
// The signals of the sysop's tools, which run without the door's devices;
// the door's own signals ignore SIGPIPE and SIGXFSZ through these too.

// A write to a socket or a line whose reader has gone is an error to
// report, not a death.
void IgnoreBrokenPipes();
// A file size limit is an error to report, not a death.
void IgnoreFileSizeLimit();
// SIGINT, SIGTERM, SIGHUP and SIGQUIT wait, held, while files are written;
// ReleaseEndingSignals lets those that came meanwhile in. Not nested.
void HoldEndingSignals();
void ReleaseEndingSignals();
