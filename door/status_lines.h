#pragma once
// Two lines at the top of the local screen for the sysop: who is on line
// and how the call stands. F10 shows and hides them.
#include <cstdint>

extern bool gStatusShown;    // F10 shows them
extern bool gStatusBlanked;  // the blank form has been written

// Both back to their start: hidden, the blank form not yet written.
void ResetStatusLines();
void ToggleStatusMode();
// Draws both lines (shown) or writes their blank form once.
void DrawStatus(bool shown);
// Whether the poll redraws: `scan` is the scan code of the local key seen
// in this poll (-1 for none), `forced` the poll's own call for a redraw,
// `row` the cursor row saved at its start.
bool StatusRedrawDue(int scan, bool forced, int16_t timeBefore,
                     int16_t timeAfter, uint8_t row, uint8_t inByte);
