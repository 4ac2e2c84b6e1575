#include "list/list_rows.h"

#include "adder/board_files.h"
#include "adder/row_fields.h"
#include "platform/files/raw_lines.h"

namespace {

// Kept in static storage: it holds a large buffer.
RawLines rowLines;
uint64_t rowsRead = 0;

}  // namespace

int OpenRows(const CountedString& home) {
  rowsRead = 0;
  return RawOpen(rowLines, View(Joined(home, kPlainListName)));
}

int NextRow(ListRow& row, bool& got) {
  row.line.clear();
  RawPiece piece;
  for (;;) {
    if (int err = RawNextPiece(rowLines, piece, got)) return err;
    if (!got) return 0;
    if (row.line.size() < kRowHeld)
      row.line.append(piece.text.substr(0, kRowHeld - row.line.size()));
    if (piece.endsLine) break;
  }
  row.number = ++rowsRead;
  row.ofDoorForm = ParsePlainRow(row.line, row.fields);
  return 0;
}

void CloseRows() { RawClose(rowLines); }

uint64_t RowsFileSize() {
  off_t size = 0;
  if (RawSize(rowLines, size) != 0 || size < 0) return 0;
  return static_cast<uint64_t>(size);
}
