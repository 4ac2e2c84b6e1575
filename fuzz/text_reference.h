#pragma once
// A reference of the text-file rules, for the fuzz targets that check the
// door's lists and screens: lines end at CR (an LF after it belongs to
// the end), a line is cut at 255 bytes, Ctrl-Z ends the text; an append
// goes in at the first Ctrl-Z of the last 128 bytes.
#include <algorithm>
#include <string>
#include <vector>

inline std::vector<std::string> RefLines(const std::string& file) {
  std::string text = file.substr(0, file.find('\x1a'));
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t cr = text.find('\r', i);
    size_t end = cr == std::string::npos ? text.size() : cr;
    lines.push_back(text.substr(i, std::min<size_t>(end - i, 255)));
    i = end;
    if (cr != std::string::npos && ++i < text.size() && text[i] == '\n') ++i;
  }
  return lines;
}

inline std::string RefAppend(const std::string& file, const std::string& line) {
  size_t from = file.size() > 128 ? file.size() - 128 : 0;
  return file.substr(0, file.find('\x1a', from)) + line + "\r\n";
}

// Ordinary lines of `size` bytes in all, ending with CR LF: what puts a
// list's lines across the reader's block boundary.
inline std::string Filler(size_t size) {
  std::string text(size, 'f');
  for (size_t end = size; end >= 2; end = end > 100 ? end - 100 : 0) {
    text[end - 2] = '\r';
    text[end - 1] = '\n';
  }
  return text;
}
