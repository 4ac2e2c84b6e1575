#pragma once
// Each export format's escaping of a field (UTF-8 in, UTF-8 out).
#include <string>
#include <string_view>

// A JSON string, quotes included (RFC 8259, by nlohmann-json).
std::string JsonString(std::string_view utf8);
// A CSV field (RFC 4180): quoted, quotes doubled, when it holds a comma,
// a quote, CR or LF, or blanks at either end.
std::string CsvField(std::string_view utf8);
// Text for an HTML element or a quoted attribute: & < > " ' as references.
std::string HtmlText(std::string_view utf8);
// A value of a SyncTERM directory's INI file: it stays on its line (CR,
// LF and other control characters as '?'). As a section name, [ and ]
// become ( and ).
std::string IniValue(std::string_view utf8);
std::string IniSectionName(std::string_view utf8);
