#pragma once
// The caller's minutes run down with the clock: one accounting step in
// every poll, and the sysop's Up and Down keys give or take a minute.
#include "platform/platform.h"

extern DosTime gLastTime;  // the last clock reading of the accounting

// Back to the start: no reading yet (all zero).
void ResetTimeAccounting();
// The first clock reading, before the main flow begins.
void MarkStartTime();
// Takes the clock minutes since the last reading off TimeLeft.
void UpdateTimeLeft();
// Up: one minute more while below 999. Down: one less while above 0.
void AddMinute();
void TakeMinute();
