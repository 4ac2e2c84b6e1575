#pragma once
// What dialroll-list says: the entries as the sysop reads them, and the
// one line on standard error that names a file and the reason.
#include <string>
#include <string_view>

#include "platform/files/dos_files.h"  // HostPathOf: a DOS name's host path, as the door finds it

// The name each of the tool's diagnostics begins with (ToolDiagnostic).
constexpr char kListProgram[] = "dialroll-list";

// Exit codes.
constexpr int kListDone = 0;
constexpr int kListRefused = 1;
constexpr int kListWrongArguments = 2;
// The nodes' lock was lost to another node (a network file system gave it
// away): nothing more changed, the next writer finishes from the journal.
constexpr int kListLockLost = 5;

// A stored row as the sysop reads it, CP437 in UTF-8: a row of the door's
// form as its three fields without their padding, separated by " | ";
// any other line whole.
std::string EntryText(std::string_view row);
// CP437 bytes in UTF-8 (every byte as its glyph, controls included).
std::string Utf8Of(std::string_view cp437);
// The same written over `utf8`, which keeps its room.
void Utf8Into(std::string_view cp437, std::string& utf8);

// Writes "dialroll-list: FILE: REASON" on standard error; gives
// kListRefused.
int Refuse(const std::string& file, const std::string& reason);
