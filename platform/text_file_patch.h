#pragma once
// Mending a text file in place at a known offset: how an append that a
// kill interrupted is finished or taken back. Names are found, and links
// judged, as the other text-file operations do; every operation gives 0 or
// a DOS error number.
#include <sys/types.h>

#include <string>
#include <string_view>

// The file's size, and up to `count` of its bytes from `at` on (fewer
// where it ends).
int TextPeekAt(std::string_view dosName, off_t at, size_t count,
               std::string& bytes, off_t& size);
// Writes `bytes` at `at`, then cuts the file at `size` when it is longer.
int TextPatchAt(std::string_view dosName, off_t at, std::string_view bytes,
                off_t size);
