/*
 * Tries every distinct address of the list once, prints a line per entry and records the outcomes
 * in the seen file. VerifyBoards gathers the targets, probes them and prints; WriteSeen then
 * merges the results under the lists' lock. Targets, addresses and results run in parallel, and
 * one index, kept in each Tried, serves all three.
 */
#include "list/list_verify.h"

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "adder/list_store.h"
#include "list/address_rows.h"
#include "list/list_change.h"
#include "list/list_report.h"
#include "list/list_rows.h"
#include "list/seen_file.h"
#include "platform/files/dos_files.h"
#include "platform/files/whole_file.h"
#include "platform/host/board_probe.h"
#include "platform/host/machine_clock.h"

namespace {

struct Tried {
  uint64_t number;
  std::string name;  // UTF-8
  size_t target;     // index into the targets and the addresses
};

// The carriage return makes each report overwrite the last; the newline comes only at the end, so
// that later output starts on a fresh line.
void ShowProgress(size_t done, size_t total) {
  std::fprintf(stderr, "\rtried %zu of %zu", done, total);
  if (done == total) std::fputc('\n', stderr);
}

std::string OutcomeText(const ProbeResult& r, int timeoutSeconds) {
  switch (r.outcome) {
    case ProbeOutcome::Answered: return "answered";
    case ProbeOutcome::NoSuchHost: return "no such host";
    case ProbeOutcome::Refused: return "refused";
    case ProbeOutcome::Private:
      return "not contacted: a private address (--allow-private tries it)";
    case ProbeOutcome::NoAnswer: break;
  }
  return "no answer in " + std::to_string(timeoutSeconds) + " s";
}

// The outcomes into dlroll.seen; lines of addresses no longer listed go,
// those of addresses not contacted now stay as they were.
void Record(SeenFile& seen, const std::vector<std::string>& addresses,
            const std::vector<ProbeResult>& results, int timeoutSeconds) {
  // Taken once, so all the lines of a run carry the same time.
  std::string now = UtcIsoText(UtcNowSeconds());
  for (size_t i = 0; i < addresses.size(); ++i) {
    if (results[i].outcome == ProbeOutcome::Private) continue;
    // Leaves an existing line as it is, so firstTried survives from run to run; prune measures its
    // span from it.
    auto [at, added] = seen.try_emplace(addresses[i]);
    SeenLine& line = at->second;
    if (added || line.firstTried.empty()) line.firstTried = now;
    line.lastTried = now;
    if (results[i].outcome == ProbeOutcome::Answered) line.lastAnswered = now;
    // The mark for a board that has never answered; export and prune both read it so.
    if (line.lastAnswered.empty()) line.lastAnswered.assign(1, '-');
    line.outcome = OutcomeText(results[i], timeoutSeconds);
    line.firstLine = results[i].firstLine;
  }
}

int WriteSeen(const CountedString& home, const std::vector<std::string>& addresses,
              const std::vector<ProbeResult>& results, int timeoutSeconds) {
  ListGuard guard;
  if (!LockLists(home, guard)) return kListRefused;
  // Read here, under the lock, and not before the probes: they can take long, and changes written
  // meanwhile would be lost.
  SeenFile seen = ReadSeen(home);
  Record(seen, addresses, results, timeoutSeconds);
  std::string text = SeenText(seen, addresses);
  CountedString name = Joined(home, kSeenFileName);
  std::string path = HostPathOf(View(name));
  HostFailure failure;
  WalkedName w;
  FileFailure err = WalkDosName(View(name), w);
  // Nothing is written when the name can't be walked. Both failures are reported only after the
  // unlock, so every path past the lock releases it.
  bool written = err == kDosOk && ReplaceWhole(w, text.data(), text.size(), 0644, failure);
  UnlockLists(guard);
  if (err != kDosOk) return Refuse(path, FailureReason(err));
  if (!written) return Refuse(path, failure.why.substr(failure.why.find(": ") + 2));
  return kListDone;
}

}  // namespace

int VerifyBoards(const CountedString& home, const VerifyOptions& options) {
  std::vector<ProbeTarget> targets;
  std::vector<std::string> addresses;
  std::unordered_map<std::string, size_t> targetOf;
  std::vector<Tried> tried;
  int listed = ForEachAddressRow(home, [&](const ListRow& row, const NumberField& field) {
    std::string address = AddressText(field.address);
    // targets.size() is the index the push below will fill. Rows with addresses A, B, A give two
    // targets and the indexes 0, 1, 0: two probes, three printed lines.
    auto [at, added] = targetOf.try_emplace(address, targets.size());
    if (added) {
      targets.push_back({field.address.host, field.address.port});
      addresses.push_back(address);
    }
    tried.push_back({row.number, Utf8Of(row.fields.name), at->second});
  });
  if (listed != kListDone) return listed;
  ProbeSettings settings;
  settings.timeoutMs = options.timeoutSeconds * 1000;
  settings.jobs = options.jobs;
  settings.allowPrivate = options.allowPrivate;
  // No progress in a redirected error stream, nor when there is nothing to try.
  if (ErrorsOnTerminal() && !targets.empty()) settings.progress = ShowProgress;
  std::vector<ProbeResult> results = ProbeBoards(targets, settings);
  for (const Tried& t : tried) {
    const ProbeResult& r = results[t.target];
    std::string line = std::to_string(t.number) + ": " + t.name + " | " + addresses[t.target] +
                       " | " + OutcomeText(r, options.timeoutSeconds);
    if (!r.firstLine.empty()) line += " | " + r.firstLine;
    std::printf("%s\n", line.c_str());
  }
  // When the listing can't be written, the command stops here and the seen file keeps its old
  // contents.
  if (std::fflush(stdout) != 0) return Refuse("standard output", "could not be written");
  return WriteSeen(home, addresses, results, options.timeoutSeconds);
}
