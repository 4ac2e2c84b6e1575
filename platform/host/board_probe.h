#pragma once
// Trying boards over TCP, a batch of targets at a time: each name resolved
// by the system's resolver (getaddrinfo, a few names at once on threads of
// their own), then up to
// `jobs` non-blocking connections at once, each given `timeoutMs` to be
// taken and as long again to show its first line, every telnet option it
// offers refused (board_banner.h). A board that sends nothing, floods or
// never closes costs no more than its time-outs and one read buffer.
#include <cstdint>
#include <string>
#include <vector>

struct ProbeTarget {
  std::string host;  // a DNS name, IPv4 or IPv6 address (no brackets)
  uint16_t port = 23;
};

enum class ProbeOutcome : uint8_t {
  Answered,    // took the connection and sent at least one byte
  NoSuchHost,  // the name does not resolve
  Refused,     // the connection was refused or could not be made
  NoAnswer,    // not taken, or nothing sent, within the time-out
  Private,     // resolves to a loopback, private, link-local, multicast or
               // unspecified address: not contacted
};

struct ProbeResult {
  ProbeOutcome outcome = ProbeOutcome::NoAnswer;
  std::string firstLine;  // UTF-8, sanitised, at most 80 characters
};

struct ProbeSettings {
  int timeoutMs = 5000;
  int jobs = 16;
  bool allowPrivate = false;
  // Called on the calling thread after each target is done.
  void (*progress)(size_t done, size_t total) = nullptr;
};

// One result per target, in the targets' order.
std::vector<ProbeResult> ProbeBoards(const std::vector<ProbeTarget>& targets,
                                     const ProbeSettings& settings);

// True for the addresses a caller's entry must not make the sysop's
// machine contact (`family` AF_INET or AF_INET6, `bytes` the address in
// network order: 4 or 16 bytes).
bool IsInternalAddress(int family, const uint8_t* bytes);

// Standard error is a terminal.
bool ErrorsOnTerminal();
