#pragma once
// The names of the door's own files: in a board's home the two lists, the
// nodes' lock of them and the journal of an append under way; in the text
// directory the two logoff screens made from the lists.
#include <string_view>

inline constexpr std::string_view kPlainListName = "dlroll.!sc";
inline constexpr std::string_view kAnsiListName = "dlroll.!ns";
inline constexpr std::string_view kLockFileName = "dlroll.lck";
inline constexpr std::string_view kJournalFileName = "dlroll.jnl";
inline constexpr std::string_view kPlainScreenName = "logoff.asc";
inline constexpr std::string_view kAnsiScreenName = "logoff.ans";
