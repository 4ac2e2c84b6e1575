#pragma once
// This process: its environment (environ), which the programs it runs
// inherit; its program file (/proc/self/exe), which another one may take
// the place of (execv); and the signals that would end it, for the sysop's
// tools, which run without the door's devices (the door's own signals
// ignore SIGPIPE and SIGXFSZ through these too).
#include <string>
#include <vector>

#include "platform/charset/counted_string.h"
#include "platform/files/host_failure.h"

// The DOS environment lookup: the name asked for is put into capitals and
// compared byte for byte with the names in the environment; the value is
// cut at 255 characters, and a missing variable gives an empty value.
CountedString EnvLookup(const char* name);
// Sets `name` to `value` (setenv), replacing a value it had.
void SetEnvironmentValue(const std::string& name, const std::string& value);
// Takes `name` out of the environment (unsetenv).
void UnsetEnvironmentValue(const std::string& name);

// The path of the program file this process runs (readlink of
// /proc/self/exe). False with the system's words in `failure` when it can't
// be told.
bool ThisProgramPath(std::string& path, HostFailure& failure);
// Runs the program at `path` in this process's place (execv), with `args`
// (its name first) and this process's environment; returns only when it
// can't, false with the system's words in `failure`.
bool ReplaceProgram(const std::string& path, const std::vector<std::string>& args,
                    HostFailure& failure);

// A write to a socket or a line whose reader has gone is an error to
// report, not a death (SIGPIPE ignored).
void IgnoreBrokenPipes();
// A file size limit is an error to report, not a death (SIGXFSZ ignored).
void IgnoreFileSizeLimit();
// SIGINT, SIGTERM, SIGHUP and SIGQUIT wait, held (sigprocmask SIG_BLOCK),
// while files are written; ReleaseEndingSignals lets those that came
// meanwhile in. Not nested.
void HoldEndingSignals();
void ReleaseEndingSignals();
