/*
 * Publishes the plain list in one of four text formats. WriteEntries reads it a row at a time into
 * one reused Exported, adds what the seen file knows of its address, and hands it to the chosen
 * format's function. All output collects in a Sink, which passes it on in blocks to standard
 * output or to a replacement file. ExportList opens the output before the list is read, flushes
 * the last block and only then commits the file or checks standard output.
 */
#include "list/list_export.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_set>

#include "adder/list_store.h"
#include "list/export_text.h"
#include "list/list_report.h"
#include "list/list_rows.h"
#include "list/seen_file.h"
#include "platform/files/whole_file.h"
#include "platform/host/machine_clock.h"
#include "platform/host/program_usage.h"

namespace {

// Where the export goes: standard output or a file put in place whole
// (renameat once written), in blocks.
struct Sink {
  // Bytes not yet passed on. JsonWriter's serializer appends to this same string, so its output
  // and Put's stay in order.
  std::string held;
  bool toFile = false;
  WholeOutput file;
  // Set by a short write to standard output and looked at once, at the end of ExportList.
  bool failed = false;
};

// A threshold, not a limit: Put appends the whole text first, so the buffer can grow past it
// before it is flushed.
constexpr size_t kSinkBlock = 64 * 1024;

// A file's write result is not looked at here; ExportList learns of it from ReplacingCommit.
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
  // Stays 0 until a row is read, which is how WriteEntries knows that the list was empty.
  uint64_t n = 0;
  std::string name, number, group;  // UTF-8, padding off
  NumberField field;
  // Points into WriteEntries' SeenFile, which must outlive the entry and stay unchanged meanwhile.
  // Null for a number that is no address or has no line there.
  const SeenLine* seen = nullptr;
};

// The same Exported serves every row, so both branches must set every field, or the previous row's
// values would show through.
void ReadExported(const ListRow& row, const SeenFile& seen, Exported& e) {
  e.n = row.number;
  if (!row.ofDoorForm) {  // a row edited by hand: its whole line as the name
    Utf8Into(row.line, e.name);
    e.number.clear();
    e.group.clear();
    e.field = NumberField{};
  } else {
    Utf8Into(row.fields.name, e.name);
    Utf8Into(row.fields.number, e.number);
    Utf8Into(row.fields.group, e.group);
    e.field = ReadNumberField(row.fields.number);
  }
  e.seen = nullptr;
  if (e.field.kind != NumberKind::Address) return;
  // The seen file is keyed by AddressText, the form verify records under, so the lookup must build
  // its key the same way.
  auto at = seen.find(AddressText(e.field.address));
  if (at != seen.end()) e.seen = &at->second;
}

// Verify stores "-" for a board that has never answered; that and a missing line both become empty
// text.
std::string LastAnswered(const Exported& e) {
  return e.seen == nullptr || e.seen->lastAnswered == "-" ? "" : e.seen->lastAnswered;
}

// --- the formats -----------------------------------------------------

struct SyncTermNames {
  std::unordered_set<std::string> used;  // in lower case: SyncTERM's sections ignore case
};

// Only A to Z change. The bytes of a multibyte UTF-8 character are all above 0x7F and pass
// untouched.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

void SyncTermEntry(Sink& s, const Exported& e, SyncTermNames& names) {
  if (e.field.kind == NumberKind::Text) {
    ToolDiagnostic(kListProgram, "entry " + std::to_string(e.n) + " (" + e.name +
                                     ") has neither an address nor a telephone number: left out");
    return;
  }
  std::string base = IniSectionName(e.name), name = base;
  // The insert both tests a name and claims it. With "Ace", "ACE" and "Ace" the sections become
  // "Ace", "ACE (2)" and "Ace (3)": the third finds "ace" and "ace (2)" taken.
  for (int k = 2; !names.used.insert(LowerAscii(name)).second; ++k)
    name = base + " (" + std::to_string(k) + ")";
  std::string text = "[" + name + "]\n";
  if (e.field.kind == NumberKind::Address) {
    // Indexed by the protocol's enum value, so the order must follow BoardProtocol, and a protocol
    // added there needs its name here or the index runs past the end.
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

// nlohmann-json's serializer writing straight into the sink's buffer;
// every value goes through it, each kept in a json value reused from
// entry to entry, so that no tree is built and nothing is allocated an
// entry. The object around them is the one nlohmann's dump(-1) writes of
// an ordered_json with the members n, name, number, group, address,
// phone and seen in that order: {"key":value,...}, no blanks.
struct JsonWriter {
  // The adapter keeps a reference to `out`, which must outlive the writer. With `replace`, invalid
  // UTF-8 becomes U+FFFD; the default handler would throw.
  explicit JsonWriter(std::string& out)
      : serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ',
                   nlohmann::json::error_handler_t::replace) {}
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer;
  // The starting values fix the types: get_ref throws when the stored type is another, so `number`
  // must begin unsigned and `text` as a string.
  nlohmann::ordered_json number = 0u, text = "";
  // The keys are there from the start, so later assignments only replace values and the members
  // keep this order.
  nlohmann::ordered_json address = {{"protocol", ""}, {"host", ""}, {"port", 0u}};
  nlohmann::ordered_json seen = {{"last_tried", ""}, {"last_answered", nullptr}, {"outcome", ""}};
  nlohmann::ordered_json none = nullptr;
};

// The two false arguments turn off pretty printing and ASCII escapes, so UTF-8 goes out as it is.
void JsonValue(JsonWriter& w, const nlohmann::ordered_json& value) {
  w.serializer.dump(value, false, false, 0);
}

void JsonText(JsonWriter& w, std::string_view text) {
  w.text.get_ref<std::string&>().assign(text);
  JsonValue(w, w.text);
}

void JsonEntry(Sink& s, JsonWriter& w, const Exported& e) {
  // Rows are numbered from 1 and each one is written, so only the first goes without a comma.
  // Leaving rows out here would need another test.
  Put(s, e.n == 1 ? "\n{\"n\":" : ",\n{\"n\":");
  w.number.get_ref<nlohmann::ordered_json::number_unsigned_t&>() = e.n;
  JsonValue(w, w.number);
  s.held.append(",\"name\":");
  JsonText(w, e.name);
  s.held.append(",\"number\":");
  JsonText(w, e.number);
  s.held.append(",\"group\":");
  JsonText(w, e.group);
  s.held.append(",\"address\":");
  if (e.field.kind == NumberKind::Address) {
    w.address["protocol"] = ProtocolName(e.field.address.protocol);
    w.address["host"] = e.field.address.host;
    w.address["port"] = e.field.address.port;
    JsonValue(w, w.address);
  } else {
    JsonValue(w, w.none);
  }
  s.held.append(",\"phone\":");
  if (e.field.kind == NumberKind::Phone) JsonText(w, e.field.digits);
  else JsonValue(w, w.none);
  s.held.append(",\"seen\":");
  if (e.seen != nullptr) {
    w.seen["last_tried"] = e.seen->lastTried;
    if (e.seen->lastAnswered == "-") w.seen["last_answered"] = nullptr;
    else w.seen["last_answered"] = e.seen->lastAnswered;
    w.seen["outcome"] = e.seen->outcome;
    JsonValue(w, w.seen);
  } else {
    JsonValue(w, w.none);
  }
  Put(s, "}");
}

// Every record has eight columns. Without an address the two commas here and the one before the
// last field leave protocol, host and port empty.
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
    // Escaped once, for use both in the href attribute and as the link's text.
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

FileFailure WriteEntries(const CountedString& home, ExportFormat format, Sink& s) {
  SeenFile seen = ReadSeen(home);
  // Opened before any heading is put, so a list that can't be opened produces no output.
  if (FileFailure err = OpenRows(home)) return err;
  if (format == ExportFormat::Json) Put(s, "{\"entries\": [");
  if (format == ExportFormat::Csv) Put(s, "n,name,number,group,protocol,host,port,last_answered\r\n");
  if (format == ExportFormat::Html) HtmlStart(s);
  SyncTermNames names;
  JsonWriter json(s.held);
  ListRow row;
  Exported e;
  FileFailure err;
  // The end of the list and a read error both leave by the break, so CloseRows runs either way.
  for (bool got = true;;) {
    if ((err = NextRow(row, got)) != 0 || !got) break;
    ReadExported(row, seen, e);
    switch (format) {
      case ExportFormat::SyncTerm: SyncTermEntry(s, e, names); break;
      case ExportFormat::Json: JsonEntry(s, json, e); break;
      case ExportFormat::Csv: CsvEntry(s, e); break;
      case ExportFormat::Html: HtmlEntry(s, e); break;
    }
  }
  CloseRows();
  // An empty list gives "[]" on one line; otherwise the bracket goes on a line of its own after
  // the last entry.
  if (format == ExportFormat::Json) Put(s, e.n == 0 ? "]}\n" : "\n]}\n");
  if (format == ExportFormat::Html) Put(s, "</tbody>\n</table>\n</div>\n</body>\n</html>\n");
  return err;
}

}  // namespace

int ExportList(const CountedString& home, ExportFormat format, const std::string& outputPath) {
  static Sink s;
  HostFailure failure;
  s.toFile = !outputPath.empty();
  // Refuse names the path itself, so only what follows the first ": " of the failure text is
  // passed on.
  if (s.toFile && !ReplacingOpen(s.file, outputPath, failure))
    return Refuse(outputPath, failure.why.substr(failure.why.find(": ") + 2));
  FileFailure err = WriteEntries(home, format, s);
  if (err != 0) {
    std::string reason = FailureReason(err);
    if (s.toFile) {
      // An error already noted is kept, otherwise one is set, so the commit sees a failed output
      // after a list that was not read to its end. Its own result is not needed: the list's
      // failure is what gets reported.
      s.file.error = s.file.error != 0 ? s.file.error : 5;
      ReplacingCommit(s.file, failure);
    }
    return Refuse(HostPathOf(View(Joined(home, kPlainListName))), reason);
  }
  // The last block is usually short of the threshold and still held, so it must go out before the
  // commit or the final check.
  Flush(s);
  if (s.toFile) {
    if (!ReplacingCommit(s.file, failure))
      return Refuse(outputPath, failure.why.substr(failure.why.find(": ") + 2));
    return kListDone;
  }
  // fwrite may only fill stdio's buffer, so an error can first show at the flush; `failed` covers
  // the blocks before it.
  if (std::fflush(stdout) != 0 || s.failed) return Refuse("standard output", "could not be written");
  return kListDone;
}
