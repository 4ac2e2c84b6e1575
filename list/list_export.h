#pragma once
// dialroll-list export: the list published as a SyncTERM dialing
// directory, JSON, CSV or a web page, in UTF-8.
#include <string>

#include "platform/charset/counted_string.h"

enum class ExportFormat { SyncTerm, Json, Csv, Html };

// Writes the list in `format` to standard output, or, with `outputPath`
// not empty, to that file, put in place whole once written (a new name
// beside it, O_EXCL, then renameat). Gives the exit code.
int ExportList(const CountedString& home, ExportFormat format, const std::string& outputPath);
