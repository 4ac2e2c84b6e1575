/*
 * Takes numbered entries out of both lists, or only rebuilds the screens, as one change under the
 * lists' lock. A removal locks, settles the numbers, reads the entries' text, rebuilds with the
 * ending signals held, unlocks, and only then prints and closes the old copies. Whoever finds a
 * failure writes its refusal, so the callers pass on just an exit code.
 */
#include "list/list_change.h"

#include <cstdio>
#include <string>
#include <vector>

#include "adder/list_store.h"
#include "door/bbs_config.h"
#include "list/list_report.h"
#include "platform/files/background_close.h"
#include "platform/files/dos_files.h"
#include "platform/platform.h"
#include "platform/files/raw_lines.h"
#include "platform/host/this_process.h"

namespace {

// One reader for the whole program run: EntriesAt opens and closes it within a call, so two reads
// can't overlap.
RawLines plainLines;

int Failure(const CountedString& file, const FileFailure& error) {
  std::string reason = FailureReason(error);
  return Refuse(HostPathOf(View(file)), reason);
}

// The sysop waits as long as a door would; Ctrl-C ends the wait.
bool KeepWaiting() { return true; }

}  // namespace

bool LockLists(const CountedString& home, ListGuard& guard) {
  ListFiles files = ListFilesIn(home);
  // Access denied alone doesn't tell a held lock from a lock file that can't be opened. The time
  // spent does: denied after kListLockWaitMs or more is reported as another node's lock, denied
  // sooner as the lock file's own failure.
  int64_t start = MonotonicMs();
  FileFailure err = LockListsInStep(files, KeepWaiting, guard);
  if (err == 0) return true;
  if (ListLockLost()) {
    Failure(files.lock, err);
  } else if (guard.failedAt == ListStep::Recovery) {
    std::string reason = FailureReason(err);
    Refuse(HostPathOf(View(files.journal)),
           "the record of an unfinished change could not be carried out: " + reason);
  } else if (err == kDosAccessDenied && MonotonicMs() - start >= kListLockWaitMs) {
    Refuse(HostPathOf(View(files.lock)),
           "another node has held the lock of the lists for " +
               std::to_string(kListLockWaitMs / 1000) + " seconds; nothing changed");
  } else {
    Failure(err == kDosAccessDenied ? files.lock : files.lists[0], err);
  }
  return false;
}

namespace {

// A change stopped because another node took the lock meanwhile ends with
// its own code.
int RefusedOrLost() { return ListLockLost() ? kListLockLost : kListRefused; }

// SIGINT, SIGTERM and SIGHUP wait, blocked (sigprocmask(SIG_BLOCK)), while
// the files are written, as the door's hang-up signals do.
struct SignalsHeld {
  // Tied to a scope, so that every early return of Rebuild still releases the signals.
  SignalsHeld() { HoldEndingSignals(); }
  ~SignalsHeld() { ReleaseEndingSignals(); }
};

// A removal refused by the rebuild, before anything changed.
int RefuseRemoval(const CountedString& home, const RebuildFault& fault,
                  const RowNumbers& removed) {
  // Unequal counts are reported first, since a row number means the same entry in both lists only
  // while they are in step.
  if (fault.rows[0] != fault.rows[1]) {
    return Refuse(HostPathOf(View(Joined(home, kAnsiListName))),
                  "has " + std::to_string(fault.rows[1]) + " rows and " +
                      std::string(kPlainListName) + " has " + std::to_string(fault.rows[0]) +
                      ": the lists are out of step (see dialroll-list check); nothing "
                      "changed");
  }
  // The numbers ascend, so the last is the largest: for 3 and 12 in a list of 10 rows the message
  // names 12.
  return Refuse(HostPathOf(View(Joined(home, kPlainListName))),
                "there is no entry " + std::to_string(removed.back()) + " (the list has " +
                    std::to_string(fault.rows[0]) + "); nothing changed");
}

int Rebuild(const CountedString& home, const ListSharing& sharing, const RowNumbers& removed,
            OldCopies& old) {
  CountedString textDir;
  Place failedAt = Place::ConfigOpen;
  if (FileFailure err = ReadTextDirectory(home, textDir, failedAt))
    return Failure(Joined(home, kConfigFileName), err);
  ScreenPass plain, ansi;
  MakePasses(home, textDir, nullptr, plain, ansi);
  TextRemoveLeftovers(View(plain.screenName));  // hidden screens of killed doors
  TextRemoveLeftovers(View(ansi.screenName));
  ListFiles files = ListFilesIn(home);
  RebuildFault fault = RebuildBothScreens(plain, ansi, files.journal, sharing, removed, &old);
  // Tested before the general error because this refusal is explained by the row counts, not by a
  // file.
  if (fault.error == kRemovalRefused) return RefuseRemoval(home, fault, removed);
  if (fault.error != 0) return Failure(fault.file, fault.error);
  return kListDone;
}

// The rows `numbers` of the plain list, as the sysop reads them.
FileFailure EntriesAt(const CountedString& list, const RowNumbers& numbers,
                      std::vector<std::string>& entries) {
  if (FileFailure err = RawOpen(plainLines, View(list))) return err;
  std::string line;
  uint64_t number = 1;
  // Index into `numbers` of the row looked for. With 2 and 5, row 2 is stored, rows 3 and 4 pass
  // by, and the loop ends after row 5 without reading on. A repeated or descending number would
  // never match again.
  size_t next = 0;
  RawPiece piece;
  FileFailure err;
  for (bool got = true; next < numbers.size();) {
    if ((err = RawNextPiece(plainLines, piece, got)) != 0 || !got) break;
    if (numbers[next] == number) line.append(piece.text.substr(0, 64 * 1024));
    // A long row comes in several pieces; the row number moves on only at the piece that ends it.
    if (!piece.endsLine) continue;
    if (numbers[next] == number) {
      entries.push_back(EntryText(line));
      line.clear();
      ++next;
    }
    ++number;
  }
  RawClose(plainLines);
  return err;
}

}  // namespace

int RemoveEntries(const CountedString& home, const RowNumbers& numbers) {
  return RemoveChosenEntries(home, numbers, nullptr);
}

int RemoveChosenEntries(const CountedString& home, RowNumbers numbers,
                        int (*choose)(const CountedString& home, RowNumbers& numbers)) {
  ListGuard guard;
  if (!LockLists(home, guard)) return RefusedOrLost();
  int code = kListDone;
  // Choosing happens under the lock, so the numbers still name the same rows when the rebuild
  // takes them out.
  if (choose != nullptr && (code = choose(home, numbers)) != kListDone) {
    UnlockLists(guard);
    return code;
  }
  if (numbers.empty()) {
    UnlockLists(guard);
    return kListDone;
  }
  std::vector<std::string> entries;
  CountedString list = Joined(home, kPlainListName);
  OldCopies old;
  // Read before the rebuild, which removes these rows. A list that ends early gives fewer entries
  // and no error here; the rebuild then refuses the number past the end, so the printing below
  // finds an entry for each number.
  if (FileFailure err = EntriesAt(list, numbers, entries)) code = Failure(list, err);
  if (code == kListDone) {
    SignalsHeld held;
    code = Rebuild(home, guard.sharing, numbers, old);
  }
  if (code != kListDone) code = RefusedOrLost();
  UnlockLists(guard);
  if (code != kListDone) return code;
  for (size_t i = 0; i < numbers.size(); ++i)
    std::printf("removed %llu: %s\n", static_cast<unsigned long long>(numbers[i]),
                entries[i].c_str());
  // The change is already made by now; a failed flush alters only the exit code.
  code = std::fflush(stdout) == 0 ? kListDone : kListRefused;
  // The old lists and screens, whose names are gone, give their space back
  // after the sysop has the answer.
  CloseInBackground(old.fds, 4);
  return code;
}

int RebuildScreens(const CountedString& home) {
  ListGuard guard;
  if (!LockLists(home, guard)) return RefusedOrLost();
  int code;
  OldCopies old;
  {
    SignalsHeld held;
    // An empty set of numbers removes nothing, so both screens are made from all the rows.
    code = Rebuild(home, guard.sharing, {}, old);
  }
  if (code != kListDone) code = RefusedOrLost();
  UnlockLists(guard);
  CloseInBackground(old.fds, 4);
  return code;
}
