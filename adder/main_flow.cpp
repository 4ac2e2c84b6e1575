#include "adder/main_flow.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "adder/error_stop.h"
#include "adder/list_store.h"
#include "door/caller_io.h"
#include "door/bbs_config.h"
#include "door/door_info.h"
#include "door/home_files.h"
#include "door/field_input.h"
#include "door/status_lines.h"
#include "door/sysop_chat.h"
#include "door/time_accounting.h"
#include "platform/files/dos_files.h"
#include "platform/files/file_walk.h"
#include "platform/files/text_file.h"
#include "platform/host/this_process.h"
#include "platform/host/user_accounts.h"
#include "platform/platform.h"

namespace {

TextFile newListFile;

void StopWithoutEnvironment() {
  SysopDiagnostic("PCEXPRESS is not set or empty: it names the BBS home directory, "
                  "e.g. PCEXPRESS=/srv/bbs");
  errno = 0;
  // Nobody sits at a socket: the message would reach a network caller.
  if (ConsoleIsSocket()) PlatformExit(1);
  if (!ConsoleWriteDirect("PcExpress environment not found!\r\n")) {
    ErrorStop(kDosWriteFault, static_cast<uint16_t>(Place::EnvMessage), "standard output",
              errno != 0 ? std::strerror(errno) : "it took no text");
  }
  PlatformExit(1);
}

// A directory the door is about to use, when it is not there: the sysop's
// log is told which one and what names it, before the stop that follows.
void TellIfNoDirectory(const CountedString& dir, const std::string& what,
                       const std::string& namedBy) {
  std::string path;
  DosEntry entry = DosEntryAt(View(dir), path);
  if (entry == DosEntry::Directory) return;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  SysopDiagnostic(what + " " + path + " (" + namedBy + ")" +
                  (entry == DosEntry::Missing ? " is missing" : " is no directory"));
}

void EnsureListFile(const CountedString& name, Place create, Place close) {
  if (FileExists(View(name))) return;
  // Not truncated: another node may have made the list and added to it
  // since the test.
  CheckDos(TextCreateKeeping(newListFile, View(name)), create, View(name));
  CheckDos(TextClose(newListFile), close, View(name));
}

void Greet() {
  SendLine(MakeCounted("\x1b[0m"));
  SendLine(MakeCounted("\x1b[0m"));
  SendLine(MakeCounted(kAnsiFrame.header[0]));
  SendLine(MakeCounted(
      "\x1b[0m\x1b[40m\x1b[37m"
      "==============================================================="
      "================"));
}

[[noreturn]] void Abort(const char* emptyField) {
  SysopDiagnostic(NodeLabel() + ": the caller aborted (an empty " + emptyField + ")");
  SendLine(CountedString{});
  SendLine(MakeCounted("\x1b[0m\x1b[40m\x1b[31mABORTED BY USER"));
  PlatformExit(1);
}

CountedString AskField(std::string_view prompt, int16_t maxLength) {
  SendText(MakeCounted(prompt));
  CountedString field;
  ReadField(maxLength, 0, field);
  return field;
}

Entry AskEntry() {
  Entry e;
  e.name = AskField(
      "\x1b[0m\x1b[40m\x1b[36mENTER BBS NAME (MAX 27 CHARS) : "
      "\x1b[0m\x1b[40m\x1b[37m",
      kNameWidth);
  if (e.name.length == 0) Abort("BBS name");
  e.number = AskField(
      "\x1b[0m\x1b[40m\x1b[36mENTER BBS NUMBER (MAX 22 CHARS) : "
      "\x1b[0m\x1b[40m\x1b[37m",
      kNumberWidth);
  if (e.number.length == 0) Abort("BBS number");
  e.group = AskField(
      "\x1b[0m\x1b[40m\x1b[36mENTER GROUP/LOCATION (MAX 23 CHARS) : "
      "\x1b[0m\x1b[40m\x1b[37m",
      kGroupWidth);
  return e;
}

CountedString TextDirectory(const CountedString& home) {
  CountedString dir;
  Place failedAt = Place::ConfigOpen;
  CountedString config = Joined(home, kConfigFileName);
  FileFailure err = ReadTextDirectory(home, dir, failedAt);
  CheckDos(err, failedAt, View(config));
  if (dir.length > 0)
    TellIfNoDirectory(dir, "the text directory", "named in " + HostPathOf(View(config)));
  return dir;
}

// With DIALROLL_DUPLICATES=refuse, an entry that looks like one already
// listed is not added: the look is made under the nodes' lock, before
// anything is written, so that two nodes can't both add the same board.
void RefuseADouble(const CountedString& plainList, const Entry& padded, ListGuard& guard) {
  if (View(EnvLookup("DIALROLL_DUPLICATES")) != "refuse") return;
  bool found = false;
  CheckDos(FindDouble(plainList, padded, found), Place::DoubleLook, View(plainList));
  if (!found) return;
  UnlockLists(guard);
  SendLineEnd();
  SendLine(MakeCounted("\x1b[0m\x1b[40m\x1b[31mTHAT BBS IS ALREADY LISTED"));
  PlatformExit(1);
}

// Both screens are rebuilt under the nodes' lock, so that nodes adding at
// once keep each other's rows, in one order in both lists; a record of an
// append that a killed door left is dealt with first. What the caller and
// the screen are owed ("Updating LOGOFF files please wait.. ") goes out
// first: it shows while the door waits and works.
void RebuildScreens(const CountedString& home, const CountedString& textDir,
                    const Entry& padded) {
  FlushOutput();
  ListFiles files = ListFilesIn(home);
  ScreenPass plain, ansi;
  MakePasses(home, textDir, &padded, plain, ansi);
  // Hidden screens that killed doors left go before the lock: the fewer
  // steps under it, the sooner the next node has it. The text directory's
  // walk for it is kept for the rebuild (LockListsInStep).
  WalkKeepDirectories(true);
  TextRemoveLeftovers(View(plain.screenName));
  TextRemoveLeftovers(View(ansi.screenName));
  ListGuard guard;
  FileFailure err = LockListsInStep(files, CarrierPresent, guard);
  if (err == kListLockWaitEnded) EndOnLostCarrier();
  // A recovery's fault is named by the journal it works from.
  if (guard.failedAt == ListStep::Lock) CheckDos(err, Place::ListLock, View(files.lock));
  else CheckDos(err, Place::ListRecovery, View(files.journal));
  RefuseADouble(files.lists[0], padded, guard);
  RebuildFault fault = RebuildBothScreens(plain, ansi, files.journal, guard.sharing);
  if (fault.error != 0) {
    ErrorStopOnFile(fault.error, static_cast<Place>(fault.place), View(fault.file));
  }
  UnlockLists(guard);
}

// Root on another user's home is that user from here to the end; a line
// device that only root may open is opened first.
void TakeHomeOwnersIdentity(const CountedString& home) {
  LineOpenAhead();
  HostFailure failure;
  if (BecomeOwnerOf(HostPathAsWritten(View(home)), failure)) return;
  SysopDiagnostic(failure.why);
  PlatformExit(kDosAccessDenied);
}

}  // namespace

void ResetAdderState() {
  ResetDoorInfo();
  ResetStatusLines();
  ResetSysopChat();
  ResetTimeAccounting();
  TextDiscard(newListFile);
  ResetScreenPass();
  ResetErrorStop();
}

void RunAdder(int argc, char** argv) {
  if (EnvLookup("PCEXPRESS").length == 0) StopWithoutEnvironment();
  CountedString suffix = MakeCounted(argc > 1 ? argv[1] : "");
  RefuseLocalCallAtSocket(suffix);
  CountedString home = HomeDir();
  TakeHomeOwnersIdentity(home);
  TellIfNoDirectory(home, "the BBS home directory", "PCEXPRESS");
  EnsureListFile(Joined(home, kPlainListName), Place::ListCreate,
                 Place::ListCreateClose);
  EnsureListFile(Joined(home, kAnsiListName), Place::AnsiListCreate,
                 Place::AnsiListCreateClose);

  SetChatSuffix(suffix);
  AttachedOpenSocket(argc > 1 ? argv[1] : "");
  LoadDoorInfo(suffix);
  if (Baud() != 0) LineOpen(ComPort());

  Greet();
  Entry e = AskEntry();
  SendLine(CountedString{});
  Entry padded = {PadRight(e.name, kNameWidth), PadRight(e.number, kNumberWidth),
                  PadRight(e.group, kGroupWidth)};
  SendText(MakeCounted("\x1b[1m\x1b[40m\x1b[30mUpdating LOGOFF files please wait.. "));

  CountedString textDir = TextDirectory(home);
  RebuildScreens(home, textDir, padded);
  PlatformExit(0);
}
