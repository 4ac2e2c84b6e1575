#pragma once
// What one attached console is owed: the screen drawn by the same
// renderer as the local terminal, from a picture of the console's own, in
// whole frames of the console protocol. A console that falls behind is cut
// back: what it did not take is dropped (but for the rest of a frame it has
// begun to take), nothing more is drawn for it until it has caught up, and
// then it gets the whole screen.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/terminal/screen_model.h"
#include "platform/terminal/screen_render.h"

// More than this owed, and the console counts as behind.
constexpr size_t kConsoleBacklogMax = 256 * 1024;
// The drawing goes out in frames of at most this many bytes.
constexpr size_t kDrawFrameMax = 16 * 1024;

struct ConsoleFrames {
  ScreenPicture picture;
  int termRows = kScreenRows;  // the console's terminal: what fits is drawn
  int termCols = kScreenCols;
  std::string owed;       // whole frames the console has not taken yet
  size_t frontLeft = 0;   // bytes that finish a frame it has begun to take
  bool behind = false;    // dropped: no drawing until `owed` is taken
};

// A console just attached: its first drawing is the whole screen, for a
// terminal of `rows` x `cols` (0 or less: unknown, drawn 80 x 25).
void FramesInit(ConsoleFrames& f, int rows = kScreenRows, int cols = kScreenCols);
// The console's terminal has a new size: its next drawing is the whole
// screen at that size.
void FramesResize(ConsoleFrames& f, int rows, int cols);
// Draws what changed on `now` since the console's last drawing (the whole
// screen the first time and after a drop). Nothing while it is behind.
void FramesQueueScreen(ConsoleFrames& f, const ScreenModel& now);
// Queues one frame of any other kind (the listing, the door's end). The
// door's end is queued even for a console that is behind.
void FramesQueue(ConsoleFrames& f, uint8_t type, std::string_view payload);
// What to hand the console now; FramesTaken says how much it took (0 when
// it only has room again). One that owes nothing then is behind no more.
std::string_view FramesOwed(const ConsoleFrames& f);
void FramesTaken(ConsoleFrames& f, size_t n);
