#include "platform/wire/console_frames.h"

#include "platform/wire/console_protocol.h"

namespace {

// Cuts the console back to the end of the frame it is in the middle of.
void DropBacklog(ConsoleFrames& f) {
  f.owed.resize(f.frontLeft);
  f.behind = true;
  PictureInit(f.picture, f.termRows, f.termCols);
}

void Append(ConsoleFrames& f, uint8_t type, std::string_view payload) {
  AppendFrame(f.owed, type, payload);
  if (f.owed.size() > kConsoleBacklogMax && type != kFrameEnd) DropBacklog(f);
}

// A long drawing goes out in several frames, each cut before an escape
// sequence, so that no frame ends inside a character or a sequence.
void QueueDrawing(ConsoleFrames& f, std::string_view drawing) {
  while (!drawing.empty() && !f.behind) {
    size_t take = drawing.size();
    if (take > kDrawFrameMax) {
      size_t cut = drawing.rfind('\x1b', kDrawFrameMax);
      take = cut == 0 || cut == std::string_view::npos ? kDrawFrameMax : cut;
    }
    Append(f, kFrameDraw, drawing.substr(0, take));
    drawing.remove_prefix(take);
  }
}

}  // namespace

void FramesInit(ConsoleFrames& f, int rows, int cols) {
  f.termRows = rows;
  f.termCols = cols;
  PictureInit(f.picture, rows, cols);
  f.owed.clear();
  f.frontLeft = 0;
  f.behind = false;
}

void FramesResize(ConsoleFrames& f, int rows, int cols) {
  f.termRows = rows;
  f.termCols = cols;
  PictureInit(f.picture, rows, cols);
}

void FramesQueueScreen(ConsoleFrames& f, const ScreenModel& now) {
  if (f.behind) return;
  std::string drawing;
  RenderScreenDiff(now, f.picture, drawing);
  QueueDrawing(f, drawing);
}

void FramesQueue(ConsoleFrames& f, uint8_t type, std::string_view payload) {
  if (f.behind && type != kFrameEnd) return;
  Append(f, type, payload);
}

std::string_view FramesOwed(const ConsoleFrames& f) { return f.owed; }

void FramesTaken(ConsoleFrames& f, size_t n) {
  if (n > f.owed.size()) n = f.owed.size();
  size_t at = 0;
  while (at < n) {
    if (f.frontLeft == 0) f.frontLeft = FrameLength(std::string_view(f.owed).substr(at));
    if (f.frontLeft == 0) break;  // never: only whole frames are queued
    size_t part = n - at < f.frontLeft ? n - at : f.frontLeft;
    f.frontLeft -= part;
    at += part;
  }
  f.owed.erase(0, n);
  if (f.owed.empty()) f.behind = false;  // caught up: drawn whole next time
}
