// The idle limit: a call in which no key has come for N minutes ends, with
// a bell one minute before. The count is one deadline more of the wait's
// sleep, not a wake-up of its own: the sleep ends at the bell or the end,
// whichever comes next, and no sooner.
#include "platform/devices/idle_limit.h"

#include <cstdlib>
#include <string>

#include "platform/devices/process.h"
#include "platform/platform.h"

namespace {

constexpr int kMostMinutes = 1440;
constexpr int64_t kMinuteMs = 60000;

int limitMinutes = 0;
int64_t startMs = 0;
int64_t (*latestKey)() = nullptr;
// The silence (the moment it began) the bell was rung for; -1: none yet.
int64_t bellRungFor = -1;

// "" and "0" mean no limit; anything else not a number from 1 to 1440 is
// named, and counts as unset.
int ParseMinutes(const char* value) {
  if (value == nullptr || *value == '\0') return 0;
  std::string text(value);
  bool digits = text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
  int minutes = digits ? std::atoi(value) : -1;
  if (minutes < 0 || minutes > kMostMinutes) {
    Diagnose("DIALROLL_IDLE_MINUTES=%s is not a number of minutes from 0 to %d: no idle limit",
             value, kMostMinutes);
    return 0;
  }
  return minutes;
}

int64_t SilenceStart() {
  int64_t key = latestKey != nullptr ? latestKey() : startMs;
  return key > startMs ? key : startMs;
}

int64_t LimitMs() { return limitMinutes * kMinuteMs; }

// The sleep's length to `when`: one millisecond past it, so that the poll
// after the wake finds the step due.
int MsUntil(int64_t when, int64_t now) { return static_cast<int>(when - now + 1); }

}  // namespace

void IdleLimitStart(int64_t (*latestKeyMs)()) {
  limitMinutes = ParseMinutes(std::getenv("DIALROLL_IDLE_MINUTES"));
  startMs = MonotonicMs();
  latestKey = latestKeyMs;
  bellRungFor = -1;
}

int IdleLimitMinutes() { return limitMinutes; }

IdleStep IdleLimitStep() {
  if (limitMinutes == 0) return IdleStep::None;
  int64_t since = SilenceStart();
  int64_t silent = MonotonicMs() - since;
  if (silent >= LimitMs()) return IdleStep::End;
  if (silent >= LimitMs() - kMinuteMs && bellRungFor != since) {
    bellRungFor = since;
    return IdleStep::Bell;
  }
  return IdleStep::None;
}

int IdleLimitLongestSleepMs() {
  if (limitMinutes == 0) return -1;
  int64_t since = SilenceStart();
  int64_t now = MonotonicMs();
  int64_t bellAt = since + LimitMs() - kMinuteMs;
  int64_t endAt = since + LimitMs();
  if (bellRungFor != since && now < bellAt) return MsUntil(bellAt, now);
  if (now < endAt) return MsUntil(endAt, now);
  return -1;
}
