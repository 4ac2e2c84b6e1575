#include "list/list_report.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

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
  Entry fields;
  if (!ParsePlainRow(row, fields)) return Utf8Of(row);
  return Utf8Of(View(fields.name)) + " | " + Utf8Of(View(fields.number)) + " | " +
         Utf8Of(View(fields.group));
}

std::string DosReason(int error) {
  int cause = errno;
  if (cause != 0 && DosErrorFromErrno(cause) == error) return std::strerror(cause);
  switch (error) {
    case kDosFileNotFound: return "No such file";
    case kDosPathNotFound: return "No such directory";
    case kDosTooManyOpenFiles: return "Too many open files";
    case kDosAccessDenied: return "Access denied (read-only, or not this user's to write)";
    case kDosNotEnoughMemory: return "Not enough memory";
    case kDosReadFault: return "Read failed, or the file is cut short";
    case kDosWriteFault: return "Write failed (the disk is full or a file size limit was reached)";
    default: return "DOS error " + std::to_string(error);
  }
}

int Refuse(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "dialroll-list: %s: %s\n", file.c_str(), reason.c_str());
  return kListRefused;
}
