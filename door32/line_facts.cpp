/*
 * Sorts standard input and the drop file's handle into kinds, then reads two environment
 * variables, giving the facts from which ChooseDoor32Line picks the caller's line.
 */
#include "door32/line_facts.h"

#include <cstdlib>

#include "platform/files/descriptors.h"
#include "platform/wire/line_name.h"

namespace {

constexpr int kStdin = 0;

Door32Fd KindOf(int fd, DescriptorFacts& facts) {
  facts = LookAtDescriptor(fd);
  if (!facts.open) return Door32Fd::NotOpen;
  // A stream with a peer: a listening or datagram socket is no caller.
  if (facts.socket) return facts.connectedStream ? Door32Fd::Socket : Door32Fd::Other;
  return IsTerminal(fd) ? Door32Fd::Terminal : Door32Fd::Other;
}

// A variable that is set but empty counts as not set.
bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

Door32Facts LookAtHost(long long handle) {
  Door32Facts facts;
  DescriptorFacts stdinFacts, handleFacts;
  facts.stdinKind = KindOf(kStdin, stdinFacts);
  // Checked before the narrowing to int; a handle outside the range, such as -1, is not looked at
  // and stays NotOpen.
  if (handle >= 0 && handle <= kLargestLineFd) {
    facts.handle = KindOf(static_cast<int>(handle), handleFacts);
    // Two closed descriptors must not pass for the same file, so both have to be open before the
    // comparison counts.
    facts.handleIsStdin = facts.handle != Door32Fd::NotOpen &&
                          facts.stdinKind != Door32Fd::NotOpen &&
                          handleFacts.file == stdinFacts.file;
  }
  facts.synchronet = Set("SBBSNODE");
  facts.wwiv = Set("WWIV_INSTANCE");
  return facts;
}
