/*
 * Chooses the entries whose boards have long gone unanswered, by matching each address row with
 * its line in the seen file. PruneUnanswered sets the two file-wide settings first, because the
 * chooser is also handed to RemoveChosenEntries as a callback and has no parameter for them.
 */
#include "list/list_prune.h"

#include <cstdio>
#include <string>

#include "list/address_rows.h"
#include "list/list_change.h"
#include "list/list_report.h"
#include "list/list_rows.h"
#include "list/seen_file.h"
#include "platform/host/machine_clock.h"

namespace {

int pruneDays = 0;
bool pruneListing = false;  // the dry run: lists instead of choosing

bool Unanswered(const SeenLine& s, int64_t now) {
  int64_t first, last, answered;
  // Widened before multiplying: 30000 days are 2,592,000,000 seconds, too many for 32 bits.
  int64_t span = static_cast<int64_t>(pruneDays) * 86400;
  if (!ReadUtcIso(s.firstTried, first) || !ReadUtcIso(s.lastTried, last)) return false;
  // A board tried once has first equal to last, so with DAYS of 1 or more it is not chosen.
  if (last - first < span) return false;
  // A last answer that can't be read as a time counts as none.
  return !ReadUtcIso(s.lastAnswered, answered) || answered < now - span;
}

// The entries to prune, in list order; on the dry run each is listed.
int ChooseUnanswered(const CountedString& home, RowNumbers& numbers) {
  SeenFile seen = ReadSeen(home);
  int64_t now = UtcNowSeconds();
  return ForEachAddressRow(home, [&](const ListRow& row, const NumberField& field) {
    auto at = seen.find(AddressText(field.address));
    if (at == seen.end() || !Unanswered(at->second, now)) return;
    numbers.push_back(row.number);
    if (pruneListing)
      std::printf("unanswered %llu: %s (last answered %s)\n",
                  static_cast<unsigned long long>(row.number), EntryText(row.line).c_str(),
                  at->second.lastAnswered.c_str());
  });
}

}  // namespace

int PruneUnanswered(const CountedString& home, int days, bool remove) {
  pruneDays = days;
  pruneListing = !remove;
  if (remove) return RemoveChosenEntries(home, {}, ChooseUnanswered);
  RowNumbers numbers;
  int code = ChooseUnanswered(home, numbers);
  if (std::fflush(stdout) != 0) return Refuse("standard output", "could not be written");
  return code;
}
