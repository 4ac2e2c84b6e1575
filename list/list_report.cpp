#include "list/list_report.h"

#include <cstdio>

#include "adder/row_fields.h"
#include "platform/charset/cp437.h"
#include "platform/files/dos_files.h"

std::string Utf8Of(std::string_view cp437) {
  std::string text;
  text.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(text, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return text;
}

std::string EntryText(std::string_view row) {
  RowFields fields;
  if (!PlainRowFields(row, fields)) return Utf8Of(row);
  return Utf8Of(fields.name) + " | " + Utf8Of(fields.number) + " | " + Utf8Of(fields.group);
}

int Refuse(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "dialroll-list: %s: %s\n", file.c_str(), reason.c_str());
  return kListRefused;
}
