#pragma once
// Mending a text file in place at a known offset: how an append that a
// kill interrupted is finished or taken back. Names are found, and links
// judged, as the other text-file operations do; every operation gives 0 or
// a DOS error number.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>

// The file's size, and up to `count` of its bytes from `at` on (fewer
// where it ends).
int TextPeekAt(std::string_view dosName, off_t at, size_t count,
               std::string& bytes, off_t& size);
// Writes `bytes` at `at`, then cuts the file at `size` when it is longer.
int TextPatchAt(std::string_view dosName, off_t at, std::string_view bytes,
                off_t size);
// Finishes a list written anew (a removal): the new list at `newPath`, a
// hidden name beside `finalPath`, takes its place when `finalPath` still
// holds the old list (`oldSize` bytes) and `newPath` the whole new one
// (`newSize`); a hidden file left beside a list that already stands anew is
// the old list, and is removed. Anything else (another name, other sizes)
// is left alone.
int TextFinishRewrite(const std::string& newPath, const std::string& finalPath,
                      uint64_t oldSize, uint64_t newSize);
