#pragma once
// The hidden names under which a new screen or list is written beside the
// file it replaces: ".NAME.HOST.PID.N", HOST this machine's host name
// (gethostname), PID the writer's process id, N a counter of its own. A
// door killed while it writes leaves one behind; another node removes it
// only once its maker is known to have ended: a process of this machine
// that is no more, or a file untouched for longer than any door takes to
// write one (kHiddenMaxAge), since a process id says nothing about another
// machine.
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

constexpr time_t kHiddenMaxAge = 10 * 60;

// "HOST.PID.N" for this process, N counting up across the calls.
std::string NewHiddenSuffix();
// "." NAME "." : what every hidden name of the file NAME starts with.
std::string HiddenPrefix(std::string_view name);
// True for "HOST.PID.N" as NewHiddenSuffix makes them: a host name of
// letters, digits, '-', '_' and '.' (not first), then two numbers.
bool IsHiddenSuffix(std::string_view suffix);
// True when the maker of a hidden name with this ending, last changed at
// `changed`, has ended: older than kHiddenMaxAge, or made on this machine
// by a process that is no more (kill(PID, 0) fails with ESRCH). An ending of no known form (an older
// door's "PID.N") counts by its age alone.
bool HiddenMakerEnded(std::string_view suffix, time_t changed);
// This machine's host name as hidden names carry it.
const std::string& HiddenHostName();
