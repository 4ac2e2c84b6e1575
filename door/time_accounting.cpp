#include "door/time_accounting.h"

#include "door/door_info.h"

DosTime gLastTime;

void ResetTimeAccounting() { gLastTime = DosTime{}; }

void MarkStartTime() { gLastTime = ClockRead(); }

namespace {

// Whole clock minutes from `from` to `to`, counted forward past midnight.
int32_t ElapsedMinutes(const DosTime& from, const DosTime& to) {
  int32_t minutes = static_cast<int32_t>(to.Minute) - from.Minute;
  int32_t borrow = 0;
  if (to.Minute < from.Minute) {
    minutes += 60;
    borrow = 1;
  }
  int32_t hours = static_cast<int32_t>(to.Hour) - from.Hour - borrow;
  if (hours < 0) hours += 24;
  return hours * 60 + minutes;
}

}  // namespace

void UpdateTimeLeft() {
  DosTime now = ClockRead();
  int32_t left = static_cast<int32_t>(TimeLeft()) - ElapsedMinutes(gLastTime, now);
  SetTimeLeft(static_cast<int16_t>(static_cast<uint16_t>(left)));
  // The mark is a reading of its own, not `now`: the DOS door read the
  // clock again here, so a minute that turns between the two readings is
  // never charged, and a caller's time runs down as it always did there.
  gLastTime = ClockRead();
}

void AddMinute() {
  if (TimeLeft() < 999) SetTimeLeft(static_cast<int16_t>(TimeLeft() + 1));
}

void TakeMinute() {
  if (TimeLeft() > 0) SetTimeLeft(static_cast<int16_t>(TimeLeft() - 1));
}
