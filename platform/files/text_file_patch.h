#pragma once
// Mending the lists that a killed writer left: a list opened once and then
// read and mended on its descriptor (an append finished or taken back at a
// known offset), and a list written anew whose hidden new file takes its
// place (a removal), judged and renamed on the descriptor of the list's
// directory. Names are found, and links judged, as the other text-file
// operations do; every operation gives 0 or a DOS error number.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files/file_failure.h"

// Opens an existing list for reading and writing.
FileFailure TextOpenPatch(std::string_view dosName, int& fd);
// The file's size, and up to `count` of its bytes from `at` on (fewer
// where it ends).
FileFailure TextPeekAt(int fd, off_t at, size_t count, std::string& bytes, off_t& size);
// Writes `bytes` at `at`, then cuts the file at `size` when it is longer;
// both results looked at.
FileFailure TextPatchAt(int fd, off_t at, std::string_view bytes, off_t size);

// A list written anew (a removal) as a kill left it: the list NAME (a
// symbolic link's target) and its new or old copy under the hidden name
// ".NAME.SUFFIX" beside it.
struct ListRewriteOnDisk {
  enum class State {
    Unknown,     // neither the old list nor the new one as recorded
    ToPlace,     // the old list in place, the whole new one hidden beside it
    OldBeside,   // the new list in place, the old one hidden beside it
    Done,        // the new list in place, nothing beside it
    Kept,        // written over the old list (no hidden name): old or new
  };
  State state = State::Unknown;
  int dirFd = -1;
  std::string name, hidden;
};
// Judges the list `dosName` by the sizes of a rewrite's record: where its
// new copy is to come from the hidden name ending in `suffix` (empty: it
// was to be written over the old list). Nothing changes.
FileFailure TextJudgeRewrite(std::string_view dosName, const std::string& suffix, uint64_t oldSize,
                             uint64_t newSize, ListRewriteOnDisk& list);
// Finishes a list judged ToPlace or OldBeside: the new copy renamed into
// place, then the old one beside it removed. Nothing else is touched.
FileFailure TextFinishRewrite(ListRewriteOnDisk& list);
void TextForgetRewrite(ListRewriteOnDisk& list);
