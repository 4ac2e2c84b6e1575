#include "list/list_export.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>

#include "adder/board_files.h"
#include "adder/number_field.h"
#include "list/export_text.h"
#include "list/list_report.h"
#include "list/list_rows.h"
#include "list/seen_file.h"
#include "platform/files/replacing_output.h"
#include "platform/host/utc_clock.h"

namespace {

// Where the export goes: standard output or a file put in place whole,
// in blocks.
struct Sink {
  std::string held;
  bool toFile = false;
  ReplacingOutput file;
  bool failed = false;
};

constexpr size_t kSinkBlock = 64 * 1024;

void Flush(Sink& s) {
  if (s.toFile) ReplacingWrite(s.file, s.held);
  else if (std::fwrite(s.held.data(), 1, s.held.size(), stdout) != s.held.size()) s.failed = true;
  s.held.clear();
}

void Put(Sink& s, std::string_view text) {
  s.held.append(text);
  if (s.held.size() >= kSinkBlock) Flush(s);
}

// An entry as every format reads it.
struct Exported {
  uint64_t n = 0;
  std::string name, number, group;  // UTF-8, padding off
  NumberField field;
  const SeenLine* seen = nullptr;
};

void ReadExported(const ListRow& row, const SeenFile& seen, Exported& e) {
  e.n = row.number;
  if (!row.ofDoorForm) {  // a row edited by hand: its whole line as the name
    e.name = Utf8Of(row.line);
    e.number.clear();
    e.group.clear();
    e.field = NumberField{};
  } else {
    e.name = Utf8Of(row.fields.name);
    e.number = Utf8Of(row.fields.number);
    e.group = Utf8Of(row.fields.group);
    e.field = ReadNumberField(row.fields.number);
  }
  e.seen = nullptr;
  if (e.field.kind != NumberKind::Address) return;
  auto at = seen.find(AddressText(e.field.address));
  if (at != seen.end()) e.seen = &at->second;
}

std::string LastAnswered(const Exported& e) {
  return e.seen == nullptr || e.seen->lastAnswered == "-" ? "" : e.seen->lastAnswered;
}

// --- the formats -----------------------------------------------------

struct SyncTermNames {
  std::unordered_set<std::string> used;  // in lower case: SyncTERM's sections ignore case
};

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void SyncTermEntry(Sink& s, const Exported& e, SyncTermNames& names) {
  if (e.field.kind == NumberKind::Text) {
    std::fprintf(stderr, "dialroll-list: entry %llu (%s) has neither an address nor a telephone "
                 "number: left out\n", static_cast<unsigned long long>(e.n), e.name.c_str());
    return;
  }
  std::string base = IniSectionName(e.name), name = base;
  for (int k = 2; !names.used.insert(LowerAscii(name)).second; ++k)
    name = base + " (" + std::to_string(k) + ")";
  std::string text = "[" + name + "]\n";
  if (e.field.kind == NumberKind::Address) {
    static const char* kTypes[] = {"Telnet", "SSH", "RLogin"};
    text += std::string("ConnectionType=") +
            kTypes[static_cast<int>(e.field.address.protocol)] + "\nAddress=" +
            e.field.address.host + "\nPort=" + std::to_string(e.field.address.port) + "\n";
  } else {
    text += "ConnectionType=Modem\nAddress=" + IniValue(e.number) + "\n";
  }
  text += "Comment=" + IniValue(e.group) + "\n\n";
  Put(s, text);
}

// One object reused for every entry: its members keep their order and
// their room from one entry to the next.
void JsonEntry(Sink& s, const Exported& e) {
  static nlohmann::ordered_json j = {{"n", 0},          {"name", ""},    {"number", ""},
                                     {"group", ""},     {"address", nullptr},
                                     {"phone", nullptr}, {"seen", nullptr}};
  j["n"] = e.n;
  j["name"] = e.name;
  j["number"] = e.number;
  j["group"] = e.group;
  nlohmann::ordered_json& address = j["address"];
  if (e.field.kind == NumberKind::Address) {
    address["protocol"] = ProtocolName(e.field.address.protocol);
    address["host"] = e.field.address.host;
    address["port"] = e.field.address.port;
  } else {
    address = nullptr;
  }
  if (e.field.kind == NumberKind::Phone) j["phone"] = e.field.digits;
  else j["phone"] = nullptr;
  nlohmann::ordered_json& seen = j["seen"];
  if (e.seen != nullptr) {
    seen["last_tried"] = e.seen->lastTried;
    if (e.seen->lastAnswered == "-") seen["last_answered"] = nullptr;
    else seen["last_answered"] = e.seen->lastAnswered;
    seen["outcome"] = e.seen->outcome;
  } else {
    seen = nullptr;
  }
  Put(s, e.n == 1 ? "\n" : ",\n");
  Put(s, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void CsvEntry(Sink& s, const Exported& e) {
  bool address = e.field.kind == NumberKind::Address;
  std::string line = std::to_string(e.n) + "," + CsvField(e.name) + "," + CsvField(e.number) +
                     "," + CsvField(e.group) + ",";
  if (address)
    line += std::string(ProtocolName(e.field.address.protocol)) + "," +
            CsvField(e.field.address.host) + "," + std::to_string(e.field.address.port);
  else
    line += ",,";
  Put(s, line + "," + LastAnswered(e) + "\r\n");
}

constexpr std::string_view kHtmlHead =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<title>BBS list</title>\n<style>\n"
    "body{font-family:sans-serif;margin:1em;color:#111;background:#fff}\n"
    ".list{overflow-x:auto;-webkit-overflow-scrolling:touch}\n"
    "table{border-collapse:collapse}\n"
    "th,td{border:1px solid #999;padding:.3em .6em;text-align:left;white-space:nowrap}\n"
    "th{background:#eee}\n"
    "</style>\n</head>\n<body>\n<h1>BBS list</h1>\n";

void HtmlStart(Sink& s) {
  std::string now = UtcIsoText(UtcNowSeconds());
  Put(s, kHtmlHead);
  Put(s, "<p>Exported <time datetime=\"" + now + "\">" + now + "</time>.</p>\n"
         "<div class=\"list\">\n<table>\n<thead><tr><th>Name</th><th>Address</th>"
         "<th>Number</th><th>Group</th><th>Last answered</th></tr></thead>\n<tbody>\n");
}

void HtmlEntry(Sink& s, const Exported& e) {
  std::string address;
  if (e.field.kind == NumberKind::Address) {
    std::string url = HtmlText(AddressText(e.field.address));
    // Browsers and terminal programs open telnet:// and ssh:// links.
    address = e.field.address.protocol == BoardProtocol::Rlogin
                  ? url
                  : "<a href=\"" + url + "\">" + url + "</a>";
  }
  Put(s, "<tr><td>" + HtmlText(e.name) + "</td><td>" + address + "</td><td>" +
             HtmlText(e.number) + "</td><td>" + HtmlText(e.group) + "</td><td>" +
             HtmlText(LastAnswered(e)) + "</td></tr>\n");
}

int WriteEntries(const CountedString& home, ExportFormat format, Sink& s) {
  SeenFile seen = ReadSeen(home);
  if (int err = OpenRows(home)) return err;
  if (format == ExportFormat::Json) Put(s, "{\"entries\": [");
  if (format == ExportFormat::Csv) Put(s, "n,name,number,group,protocol,host,port,last_answered\r\n");
  if (format == ExportFormat::Html) HtmlStart(s);
  SyncTermNames names;
  ListRow row;
  Exported e;
  int err = 0;
  for (bool got = true;;) {
    if ((err = NextRow(row, got)) != 0 || !got) break;
    ReadExported(row, seen, e);
    switch (format) {
      case ExportFormat::SyncTerm: SyncTermEntry(s, e, names); break;
      case ExportFormat::Json: JsonEntry(s, e); break;
      case ExportFormat::Csv: CsvEntry(s, e); break;
      case ExportFormat::Html: HtmlEntry(s, e); break;
    }
  }
  CloseRows();
  if (format == ExportFormat::Json) Put(s, e.n == 0 ? "]}\n" : "\n]}\n");
  if (format == ExportFormat::Html) Put(s, "</tbody>\n</table>\n</div>\n</body>\n</html>\n");
  return err;
}

}  // namespace

int ExportList(const CountedString& home, ExportFormat format, const std::string& outputPath) {
  static Sink s;
  std::string why;
  s.toFile = !outputPath.empty();
  if (s.toFile && !ReplacingOpen(s.file, outputPath, why))
    return Refuse(outputPath, why.substr(why.find(": ") + 2));
  int err = WriteEntries(home, format, s);
  if (err != 0) {
    std::string reason = FailureReason(err);
    if (s.toFile) {
      s.file.error = s.file.error != 0 ? s.file.error : 5;
      ReplacingCommit(s.file, why);
    }
    return Refuse(HostPathOf(View(Joined(home, kPlainListName))), reason);
  }
  Flush(s);
  if (s.toFile) {
    if (!ReplacingCommit(s.file, why)) return Refuse(outputPath, why.substr(why.find(": ") + 2));
    return kListDone;
  }
  if (std::fflush(stdout) != 0 || s.failed) return Refuse("standard output", "could not be written");
  return kListDone;
}
