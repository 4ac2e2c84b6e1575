/*
 * Attaches a console in two waits, first for the node's socket file, then for the prompt on the
 * console's terminal; a timeout in either ends the whole benchmark with status 1.
 */
#include "console_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {
// Counted afresh for each wait, so one attach can spend about 10 s waiting before it gives up.
constexpr int64_t kTimeoutNs = 5'000'000'000;
}

void AwaitSocket(const BenchHome& home, const char* node) {
  std::string path = home.dir + "/run/node" + node + ".sock";
  for (int64_t end = NowNs() + kTimeoutNs; access(path.c_str(), F_OK) != 0;) {
    if (NowNs() > end) {
      std::fprintf(stderr, "no console socket %s\n", path.c_str());
      std::exit(1);
    }
    usleep(2000);
  }
}

Launched AttachConsole(const BenchHome& home, const char* node) {
  AwaitSocket(home, node);
  LaunchPlan plan;
  plan.argv = {CONSOLE_BINARY, node};
  plan.env = DoorEnvironment(home);
  plan.slave = SlaveAs::Stdout;
  plan.input = StdinIs::Slave;
  plan.output = StdoutIs::Slave;
  // The name leaves out the node, so all consoles of one home share this log.
  plan.errorLog = home.dir + "/console.err";
  Launched console = Launch(plan);
  std::string seen;
  if (ReadUntil(console.master, seen, "(MAX 27 CHARS) :", NowNs() + kTimeoutNs) < 0) {
    std::fprintf(stderr, "the console shows no prompt\n");
    std::exit(1);
  }
  return console;
}
