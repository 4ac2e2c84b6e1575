/*
 * Turns stored CP437 text into the UTF-8 the tool prints, and words its refusals. Utf8Into does
 * the conversion for the other functions here.
 */
#include "list/list_report.h"

#include <cstdio>

#include "adder/list_store.h"
#include "platform/charset/cp437.h"
#include "platform/files/dos_files.h"
#include "platform/host/program_usage.h"

void Utf8Into(std::string_view cp437, std::string& utf8) {
  utf8.clear();
  // A byte above 0x7F ends the run whether char is signed or not: it is either negative or too
  // large.
  size_t plain = 0;  // printable ASCII is its own UTF-8: copied in runs
  while (plain < cp437.size() && cp437[plain] >= 0x20 && cp437[plain] < 0x7F) ++plain;
  utf8.append(cp437.substr(0, plain));
  for (char c : cp437.substr(plain)) AppendUtf8(utf8, Cp437ToUnicode(static_cast<uint8_t>(c)));
}

std::string Utf8Of(std::string_view cp437) {
  std::string text;
  text.reserve(cp437.size());
  Utf8Into(cp437, text);
  return text;
}

std::string EntryText(std::string_view row) {
  RowFields fields;
  if (!PlainRowFields(row, fields)) return Utf8Of(row);
  return Utf8Of(fields.name) + " | " + Utf8Of(fields.number) + " | " + Utf8Of(fields.group);
}

int Refuse(const std::string& file, const std::string& reason) {
  ToolDiagnostic(kListProgram, file + ": " + reason);
  return kListRefused;
}
