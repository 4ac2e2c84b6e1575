#pragma once
// The plain list's entries whose number field is an internet address, read
// an entry at a time, for the commands that try or prune boards.
#include <string>

#include "adder/list_store.h"
#include "list/list_report.h"
#include "list/list_rows.h"
#include "platform/files/dos_files.h"

// The tool's refusal of `home`'s plain list that could not be read.
inline int RefuseUnreadList(const CountedString& home, const FileFailure& err) {
  return Refuse(HostPathOf(View(Joined(home, kPlainListName))), FailureReason(err));
}

// Calls `each(row, field)` for every entry of the door's form whose number
// is an address, in list order. Gives kListDone, or the refusal of a list
// that could not be read.
template <typename Each>
int ForEachAddressRow(const CountedString& home, Each&& each) {
  if (FileFailure err = OpenRows(home)) return RefuseUnreadList(home, err);
  ListRow row;
  FileFailure err;
  for (bool got = true;;) {
    if ((err = NextRow(row, got)) != 0 || !got) break;
    if (!row.ofDoorForm) continue;
    NumberField field = ReadNumberField(row.fields.number);
    if (field.kind == NumberKind::Address) each(row, field);
  }
  CloseRows();
  return err != 0 ? RefuseUnreadList(home, err) : kListDone;
}
