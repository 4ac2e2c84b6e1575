/*
 * Reads the plain list row by row through one static reader, so OpenRows, the NextRow calls and
 * CloseRows must come in that order, one list at a time. Opening restarts the row numbers.
 */
#include "list/list_rows.h"

#include "adder/list_store.h"
#include "platform/files/raw_lines.h"

namespace {

// Kept in static storage: it holds a large buffer.
RawLines rowLines;
uint64_t rowsRead = 0;

}  // namespace

FileFailure OpenRows(const CountedString& home) {
  rowsRead = 0;
  return RawOpen(rowLines, View(Joined(home, kPlainListName)));
}

FileFailure NextRow(ListRow& row, bool& got) {
  RawPiece piece;
  if (FileFailure err = RawNextPiece(rowLines, piece, got)) return err;
  if (!got) return 0;
  if (piece.endsLine) {  // the whole line in the buffer: nothing copied
    row.line = piece.text.substr(0, kRowHeld);
  } else {
    row.held.assign(piece.text.substr(0, kRowHeld));
    // Read on to the line's end even when `held` is full, or the next call would take the rest of
    // this line for a row.
    while (!piece.endsLine) {
      if (FileFailure err = RawNextPiece(rowLines, piece, got)) return err;
      if (!got) return 0;
      if (row.held.size() < kRowHeld) row.held.append(piece.text.substr(0, kRowHeld - row.held.size()));
    }
    row.line = row.held;
  }
  row.number = ++rowsRead;
  row.ofDoorForm = PlainRowFields(row.line, row.fields);
  return 0;
}

void CloseRows() { RawClose(rowLines); }

uint64_t RowsFileSize() {
  off_t size = 0;
  if (RawSize(rowLines, size) != 0 || size < 0) return 0;
  return static_cast<uint64_t>(size);
}
