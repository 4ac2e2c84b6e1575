#pragma once
// Where the door's files lie: the BBS's home, and the door information
// there (shared by the door, which reads it, and dialroll-door32, which
// writes it from a DOOR32.SYS drop file); the names of the door's own
// files: in a board's home the two lists, the nodes' lock of them and the
// journal of an append under way; in the text directory the two logoff
// screens made from the lists.
#include <string_view>

#include "platform/charset/counted_string.h"

// The BBS's home directory: PCEXPRESS with one trailing backslash.
CountedString HomeDir();
// What a door information file's name starts with, behind the home
// directory and before the node's suffix.
inline constexpr std::string_view kDoorInfoPrefix = "pcedoor.da";
// The DOS name of the door information file: home directory + "pcedoor.da"
// + suffix.
CountedString DoorInfoName(const CountedString& suffix);

inline constexpr std::string_view kPlainListName = "dlroll.!sc";
inline constexpr std::string_view kAnsiListName = "dlroll.!ns";
inline constexpr std::string_view kLockFileName = "dlroll.lck";
inline constexpr std::string_view kJournalFileName = "dlroll.jnl";
inline constexpr std::string_view kPlainScreenName = "logoff.asc";
inline constexpr std::string_view kAnsiScreenName = "logoff.ans";
