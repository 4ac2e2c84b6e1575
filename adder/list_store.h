#pragma once
// The board list's store: the two lists in a board's home (dlroll.!sc
// plain, dlroll.!ns ANSI), their rows, the nodes' lock and the journal that
// keep them in step, and the rebuild of the two logoff screens from them.
// The door's main flow, dialroll-list, dialroll-setup and dialroll-door32
// reach the lists only through what this header declares; the files behind
// it (board_files, screen_lines, row_fields, number_field, board_doubles,
// list_lock, list_journal, list_recovery, screen_pass) hold the work.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/home_files.h"
#include "platform/charset/counted_string.h"
#include "platform/files/file_failure.h"
#include "platform/files/private_file.h"

// --- Where a file operation stands ---------------------------------------------

// The marker of each file operation of the door, for the main flow's stop
// "Runtime error NNN at SSSS:OOOO." (error_stop.h); each operation has its
// own, the same on every run.
enum class Place : uint16_t {
  EnvMessage = 0x0021,
  ListCreate = 0x0040,
  ListCreateClose = 0x0048,
  AnsiListCreate = 0x0050,
  AnsiListCreateClose = 0x0058,
  ConfigOpen = 0x0110,
  ConfigRead = 0x0118,
  ConfigClose = 0x0120,
  ListLock = 0x0130,
  ListRecovery = 0x0138,  // a killed writer's append finished or taken back
  JournalWrite = 0x0140,  // the record of the coming appends
  DoubleLook = 0x0148,    // DIALROLL_DUPLICATES=refuse: the list read for a double
  // The screen pass: one marker per pass step, plain pass first; the ANSI
  // pass adds kAnsiPassOffset.
  ScreenCreate = 0x0200,
  ScreenHeader = 0x0208,
  ListOpen = 0x0210,
  ListRead = 0x0220,
  ScreenListLine = 0x0228,
  ScreenRow = 0x0230,
  ScreenBottom = 0x0238,
  ScreenLast = 0x0240,
  ListClose = 0x0248,
  ListAppend = 0x0250,
  ListRowWrite = 0x0258,
  ListAppendClose = 0x0260,
  ScreenFinish = 0x0268,  // the new screen finished: its last bytes written
  ScreenPlace = 0x0270,   // the new screen put in the old one's place
  ListPlace = 0x0278,     // a list written anew put in the old one's place
};
constexpr uint16_t kAnsiPassOffset = 0x0100;

// --- The files of a board's home (board_files.cpp) -------------------------------

// `dir` followed directly by `name`.
CountedString Joined(const CountedString& dir, std::string_view name);

// The home's files of the lists.
struct ListFiles {
  CountedString lists[2];  // "dlroll.!sc" (plain), "dlroll.!ns" (ANSI)
  CountedString lock;      // "dlroll.lck"
  CountedString journal;   // "dlroll.jnl"
};
ListFiles ListFilesIn(const CountedString& home);

// Who shares the lists, and so the lock and the journal beside them
// (private_file.h): the plain list's owner and group, and whether its
// group may write it. A list that is a link another user may have planted
// gives 5, a missing one 2.
FileFailure ListSharingOf(std::string_view plainListName, ListSharing& sharing);

// The directory of the logoff screens, from the first record of the BBS
// configuration in `home`. The file is opened for reading and writing, as
// the BBS opens it, though nothing is written, and used only when it
// belongs to this process's user, root or the home's owner. Gives 0, or
// the DOS error and the step that failed in `failedAt`.
FileFailure ReadTextDirectory(const CountedString& home, CountedString& dir, Place& failedAt);

// --- The rows (screen_lines.cpp, row_fields.cpp) ----------------------------------

struct Entry {
  CountedString name;    // at most 27 characters
  CountedString number;  // at most 22
  CountedString group;   // at most 23
};

constexpr uint8_t kNameWidth = 27;
constexpr uint8_t kNumberWidth = 22;
constexpr uint8_t kGroupWidth = 23;

// `text` with spaces added at its end up to `width`; never cut.
CountedString PadRight(const CountedString& text, uint8_t width);

// The rows of an entry whose fields are already padded to their widths.
CountedString PlainRow(const Entry& e);  // 79 characters
CountedString AnsiRow(const Entry& e);   // 118 bytes

// The lines that frame the list on each screen.
struct ScreenFrame {
  std::string_view header[4];  // title, top border, column heads, separator
  std::string_view bottom;
  std::string_view last;
};

extern const ScreenFrame kPlainFrame;
extern const ScreenFrame kAnsiFrame;

// The three fields of a plain row of the door's own form (79 characters,
// the bars and blanks where PlainRow puts them, every field byte one a
// caller can type), each with the spaces at its end taken off. False, and
// `fields` untouched, for any other line (a row edited by hand).
bool ParsePlainRow(std::string_view row, Entry& fields);

// The same three fields as views into `row`, nothing copied: for reading
// a long list a row at a time. False, and `fields` untouched, as above.
struct RowFields {
  std::string_view name, number, group;
};
bool PlainRowFields(std::string_view row, RowFields& fields);

// `row` with its colour codes (ESC [ digits and semicolons m) taken out.
std::string WithoutColourCodes(std::string_view row);

// --- The number field (number_field.cpp) -------------------------------------------

// What a caller typed into the number field: a board's internet address
// (HOST, HOST:PORT, telnet://, ssh:// or rlogin://HOST[:PORT]), a telephone
// number, or text that is neither and is never contacted.
enum class BoardProtocol : uint8_t { Telnet, Ssh, Rlogin };

struct BoardAddress {
  BoardProtocol protocol = BoardProtocol::Telnet;
  std::string host;  // in lower case; an IPv6 address without its brackets
  uint16_t port = 23;
};

enum class NumberKind : uint8_t { Text, Address, Phone };

struct NumberField {
  NumberKind kind = NumberKind::Text;
  BoardAddress address;  // kind Address
  std::string digits;    // kind Phone: the number's digits alone
};

// Reads a number field (its padding already off). HOST is a DNS name with
// at least one dot and a letter in its last label (letters, digits and
// hyphens), four decimal numbers 0-255 without leading zeros, or an IPv6
// address in brackets; PORT is 1-65535 without leading zeros, 23, 22 or 513
// by default. The scheme's case does not matter, nor the host's. Digits,
// blanks and + - ( ) / . with at least five digits are a telephone number.
NumberField ReadNumberField(std::string_view field);

// "telnet", "ssh" or "rlogin".
std::string_view ProtocolName(BoardProtocol protocol);
// The address as the list tool writes it: PROTOCOL://host:port, an IPv6
// host in brackets.
std::string AddressText(const BoardAddress& address);
// The same written over `text`, which keeps its room.
void AddressTextInto(const BoardAddress& address, std::string& text);

// --- Doubles (board_doubles.cpp) ---------------------------------------------------

// When two entries of the list look like one board: the same name once
// folded, the same address, or the same telephone digits. The door's
// DIALROLL_DUPLICATES=refuse and dialroll-list dupes go by the same rules.

// A name as it is compared: ASCII letters in capitals, every run of blanks
// and ASCII punctuation one blank, none at either end, then a leading
// "THE " and a trailing " BBS" left out. Other bytes stay as they are.
std::string FoldedName(std::string_view name);
void FoldNameInto(std::string_view name, std::string& folded);

// What an entry is compared by; an empty key links nothing.
struct BoardKeys {
  std::string name;     // FoldedName
  std::string address;  // AddressText, when the number field is an address
  std::string phone;    // the digits, when it is a telephone number
};
BoardKeys KeysOf(std::string_view name, std::string_view number);
// The same into `keys`, whose strings keep their room from one call to the
// next: no allocation a row when a long list is read.
void KeysInto(std::string_view name, std::string_view number, BoardKeys& keys);

// True when any key of `a` is the same as `b`'s.
bool SameBoard(const BoardKeys& a, const BoardKeys& b);

// Looks through the plain list `plainList` (a DOS name) for a row of the
// door's form that looks like the same board as `entry` (fields without
// their padding). Gives 0 and `found`, or the DOS error of the reading.
FileFailure FindDouble(const CountedString& plainList, const Entry& entry, bool& found);

// --- The nodes' lock, and the lists in step (list_lock.cpp, list_recovery.cpp) ----

// The lock lets one node at a time rebuild the screens and change the
// lists: an exclusive open-file-description lock (F_OFD_SETLK) on
// `dlroll.lck` in the home, a private file of its own (private_file.h), so
// that no other user's lock on a list can hold the nodes up. On a network
// file system a lock can be lost without its holder knowing (a machine cut
// off longer than the file system's own time-out finds its lock given
// away): the lock file carries a generation, which the holder writes as
// soon as it has the lock and reads again before each step that changes a
// file; another node that took the lock meanwhile has written its own.
//
// How a writer of the lists uses this (the door, and dialroll-list):
//   ListFiles files = ListFilesIn(home);
//   ListGuard guard;
//   FileFailure err = LockListsInStep(files, KeepWaiting, guard);
//   // err: 0, kListLockWaitEnded, or a DOS error at guard.failedAt
//   ... RebuildBothScreens(..., guard.sharing, ...) ...
//   UnlockLists(guard);

// How long a writer waits for another node to let go of the lock before it
// gives up with error 5, and how often it looks meanwhile.
constexpr int64_t kListLockWaitMs = 30000;
constexpr int kListLockRetryMs = 20;
// TakeListLock's answer when `keepWaiting` ended the wait.
constexpr int kListLockWaitEnded = -1;

// Takes the lock in the file `lockName` (created when missing), writes the
// next generation into it, and gives its descriptor in `fd`: the lock goes
// with it when it is closed (ReleaseListLock), or when the process ends.
// While another node holds it, looks again every kListLockRetryMs and asks
// `keepWaiting` each time: false ends the wait with kListLockWaitEnded
// (the door: a lost carrier, SIGHUP or SIGTERM). Gives 0,
// kListLockWaitEnded, 5 after kListLockWaitMs (or for a lock file refused
// by the private-file rules), or the DOS error of its opening. Nothing is
// changed but the lock file. Writers take it through LockListsInStep;
// dialroll-setup's probe of the lock alone.
FileFailure TakeListLock(const CountedString& lockName, const ListSharing& sharing,
                 bool (*keepWaiting)(), int& fd);
// True once a step under the lock found it lost to another node, until
// the next is taken: the writer changed nothing more and stopped.
bool ListLockLost();
void ReleaseListLock(int fd);

// What the recovery found and did (list_recovery.h).
enum class Recovery {
  None,       // no record
  Dropped,    // a torn record: no list had changed yet
  TakenBack,  // neither list had the row: both are as they were before it
  Finished,   // a list had the row: both have it now, the screens are due
  SetAside,   // a record of no known form, or a list in no state that an
              // interrupted writer leaves: nothing changed, the record was
              // renamed dlroll.jnl.YYYYMMDD-hhmmss, one line tells the sysop
};

enum class ListStep { Lock, Recovery };
struct ListGuard {
  int lockFd = -1;
  ListSharing sharing;  // for the journal and the lock file
  Recovery recovered = Recovery::None;
  ListStep failedAt = ListStep::Lock;
};

// The one way to start changing the lists: takes the lock (TakeListLock,
// with `keepWaiting`), then finishes or takes back what a killed writer's
// journal record names (RecoverLists). Gives 0 with the lock held, or
// kListLockWaitEnded or a DOS error (and where) with no lock held.
FileFailure LockListsInStep(const ListFiles& files, bool (*keepWaiting)(), ListGuard& guard);
void UnlockLists(ListGuard& guard);

// --- The rebuild of both screens (screen_pass.cpp) ----------------------------------

// Rebuilds both logoff screens from their lists, with the new entry's rows
// appended to the lists, or with rows taken out of them: both lists and
// both screens change, or none does.
struct ScreenPass {
  CountedString screenName;  // text directory + "logoff.asc" / "logoff.ans"
  CountedString listName;    // home directory + "dlroll.!sc" / "dlroll.!ns"
  const ScreenFrame* frame;
  CountedString row;         // the new entry's row (when withRow)
  uint16_t placeOffset;      // 0 for the plain pass, kAnsiPassOffset for ANSI
  bool withRow = true;       // false: a rebuild from the lists as they stand
};

// The plain and the ANSI pass of a rebuild of the home's screens: with the
// rows of `padded` (fields padded to their widths), or with no new row
// when it is null.
void MakePasses(const CountedString& home, const CountedString& textDir,
                const Entry* padded, ScreenPass& plain, ScreenPass& ansi);

// The rows to take out of both lists, numbered from 1 in list order,
// ascending, each once.
using RowNumbers = std::vector<uint64_t>;

// Where a rebuild failed: the DOS error number with its reason (0: it did
// not), the step's marker (Place, plus the pass's offset) and the file's
// DOS name.
struct RebuildFault {
  FileFailure error;
  uint16_t place = 0;
  CountedString file;
  // A removal refused before anything changed (error kRemovalRefused):
  // the lists' row counts differ, or a row taken out is past their end.
  // `rows` holds both lists' row counts then.
  uint64_t rows[2] = {0, 0};
};
constexpr int kRemovalRefused = -2;

// The old lists and screens a rebuild replaced, no longer named anywhere:
// open descriptors (-1 for none) that hold their space until closed.
struct OldCopies {
  int fds[4] = {-1, -1, -1, -1};
};

// Runs under the lock of the lists, once they are in step
// (LockListsInStep). Both new screens are written whole first, each from
// its list (without the rows `removed`) and its row, and for a removal
// both lists anew without those rows, beside the old ones (O_TMPFILE, or
// a hidden name), in the same pass over each list; a removal from lists
// whose row counts differ, or of a row past their end, is refused then,
// with nothing changed (kRemovalRefused). Then what is to change in the
// lists is recorded in the journal `journal` (list_journal.h): the rows to
// append, or the new lists, given hidden names beside the old ones (linkat
// of /proc/self/fd/N). Then the lists change, both screens take their
// places (renameat2(RENAME_EXCHANGE), renameat where the file system can't
// exchange), and the record is removed. A failure at any
// step gives that step's fault, with both lists as they were (the record
// removed once they are) and the old screens standing. A screen or list
// that has to be written over the old file (see TextCreateReplacing) is
// written last. With `kept`, the old files' space is not given back: their
// descriptors are handed over there for the caller to close (see
// TextTakeOldFile).
RebuildFault RebuildBothScreens(const ScreenPass& plain, const ScreenPass& ansi,
                                const CountedString& journal, const ListSharing& sharing,
                                const RowNumbers& removed = {},
                                OldCopies* kept = nullptr);

// The store's state back to its start, for a process that runs the door
// more than once (the tests and the fuzz targets): a file a rebuild left
// open is discarded, as a failed rebuild discards it, and nothing is
// recorded.
void ResetScreenPass();
