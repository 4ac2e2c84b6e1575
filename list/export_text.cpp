/*
 * Escapes one UTF-8 field at a time for JSON, CSV, HTML and INI, each function returning a new
 * string and sharing no state. The scans go byte by byte, which keeps multi-byte characters whole
 * because the bytes they look for are ASCII.
 */
#include "list/export_text.h"

#include <nlohmann/json.hpp>

std::string JsonString(std::string_view utf8) {
  // Invalid UTF-8 can't come from CP437; it would be replaced, not refused.
  return nlohmann::json(std::string(utf8)).dump(-1, ' ', false,
                                                nlohmann::json::error_handler_t::replace);
}

std::string CsvField(std::string_view utf8) {
  bool quoted = utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
  if (!quoted) return std::string(utf8);
  std::string field = "\"";
  for (char c : utf8) {
    // The field a"b leaves here as "a""b", the outer quotes added before and after the loop.
    if (c == '"') field += '"';
    field += c;
  }
  return field + '"';
}

std::string HtmlText(std::string_view utf8) {
  std::string text;
  text.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': text += "&amp;"; break;
      case '<': text += "&lt;"; break;
      case '>': text += "&gt;"; break;
      case '"': text += "&quot;"; break;
      case '\'': text += "&#39;"; break;
      default: text += c;
    }
  }
  return text;
}

std::string IniValue(std::string_view utf8) {
  std::string value(utf8);
  // Without the unsigned cast, a signed char from 80h up would count as below 20h and turn into
  // '?'.
  for (char& c : value)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return value;
}

std::string IniSectionName(std::string_view utf8) {
  std::string name = IniValue(utf8);
  for (char& c : name) {
    if (c == '[') c = '(';
    if (c == ']') c = ')';
  }
  return name;
}
