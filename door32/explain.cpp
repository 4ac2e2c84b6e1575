/*
 * Prints a finished Door32Plan as one labelled row per fact. Security, minutes, user record and
 * baud are read back from the bytes that DoorInfoFromDrop builds, so the sysop sees them as the
 * record holds them and not as the drop file wrote them.
 */
#include "door32/explain.h"

#include "platform/charset/cp437.h"

namespace {

const char* CommText(Door32Comm comm) {
  switch (comm) {
    case Door32Comm::Local: return "0 (local)";
    case Door32Comm::Serial: return "1 (serial)";
    case Door32Comm::Telnet: return "2 (telnet)";
  }
  // A value that matches no case prints as an empty text.
  return "";
}

}  // namespace

void PrintPlan(std::FILE* out, const Door32Plan& plan) {
  const Door32Drop& d = plan.drop;
  DoorInfo info = DoorInfoFromDrop(d);
  long baud = 0;
  // The record stores the low byte first, so the loop starts at the highest: bytes 00 96 00 00
  // (hex) give 0x96, then 0x9600, which is 38400.
  for (int i = 3; i >= 0; --i) baud = baud << 8 | info.raw[door_field::Baud + i];
  std::fprintf(out, "drop file:      %s\n", plan.dropPath.c_str());
  std::fprintf(out, "comm type:      %s\n", CommText(d.comm));
  std::fprintf(out, "comm handle:    %lld\n", d.handle);
  std::fprintf(out, "record:         %s\n", plan.recordPath.c_str());
  std::fprintf(out, "  name:         %s\n", ShownCp437(d.name.substr(0, 30)).c_str());
  std::fprintf(out, "  security:     %d\n",
               info.raw[door_field::SecurityLevel] | info.raw[door_field::SecurityLevel + 1] << 8);
  // The cast brings back the sign: bytes FF FF print as -1, not 65535.
  int16_t minutes = static_cast<int16_t>(info.raw[door_field::TimeLeft] |
                                         info.raw[door_field::TimeLeft + 1] << 8);
  if (plan.wwivSeconds)
    std::fprintf(out, "  minutes left: %d (WWIV: line 9 is %lld seconds)\n", minutes, plan.line9);
  else
    std::fprintf(out, "  minutes left: %d\n", minutes);
  std::fprintf(out, "  ANSI:         %s (emulation %lld)\n", d.ansi ? "yes" : "no", d.emulation);
  std::fprintf(out, "  user record:  %d\n",
               info.raw[door_field::UserRecord] | info.raw[door_field::UserRecord + 1] << 8);
  std::fprintf(out, "  port:         1, %ld baud\n", baud);
  if (plan.nodeFromRange)
    std::fprintf(out, "node:           %ld (the lowest free now; line 11 not used)\n", plan.node);
  else
    std::fprintf(out, "node:           %ld\n", plan.node);
  std::fprintf(out, "line:           DIALROLL_COM1=%s\n", plan.line.c_str());
  std::fprintf(out, "rule:           %s\n", Door32RuleText(plan.rule));
}
