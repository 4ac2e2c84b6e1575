#pragma once
// The wait's sources (WaitForInput and FlushOutput, in wait.cpp). The wait owns the sleep
// and knows no device: each device's part is registered here, at the
// start (lifecycle.cpp), as a plain record of its functions. Before a
// sleep the wait has each source send what it owes and asks whether one
// holds input already; it sleeps on the sources' descriptors for no longer
// than any of them allows, and then tells each source what it saw there.
// A device keeps what it was told for its first looks after the wait: a
// read where nothing was seen, a carrier check where no hang-up was seen,
// need no system call of their own.
#include <cstdint>

// One source, in the wait's table; a member left null is not asked.
struct WaitSource {
  int (*fd)();           // the descriptor to sleep on now; -1: none this time
  uint32_t events;       // the events it is watched for (poll's, epoll's)
  void (*flush)();       // before a sleep: sends what the source owes
  bool (*holds)();       // input is there already: no sleep
  int (*longestSleepMs)();  // how long the sleep may last at most; -1: any time
  // After every sleep: whether the sleep watched the source (it had a
  // descriptor and the sleep ended without a signal), and the events
  // (POLLIN, POLLHUP, POLLRDHUP, ...) it saw there then.
  void (*afterSleep)(bool watched, short events);
  void (*forgetSeen)();  // what the source was told it saw is out of date
};

// Adds `source` to the table; the wait asks its sources in the order they
// were added. The table holds kMaxWaitSources.
constexpr int kMaxWaitSources = 8;
void WaitAddSource(const WaitSource& source);

// What the last wait saw is out of date. Whatever lets time pass or reads
// a source outside the wait and the devices' own looks must call this
// before the next poll looks: today the run of a sysop program
// (RunProgram), after which a caller may have hung up or typed.
void ForgetWaitSaw();
