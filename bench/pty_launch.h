#pragma once
// Starts a program the way the benchmarks need it: a fresh pseudo-terminal
// whose master stays with the harness, its slave handed to the program as
// the caller's line (DIALROLL_COM1), as the last argument, or as standard
// output; a keyboard pipe or /dev/null on standard input.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

enum class SlaveAs { LineEnv, LastArg, Stdout, Unused };
enum class StdinIs { DevNull, Pipe };
enum class StdoutIs { DevNull, Pipe, Slave };

struct LaunchPlan {
  std::vector<std::string> argv;  // program path first
  std::vector<std::string> env;   // NAME=value, the whole environment
  SlaveAs slave = SlaveAs::LineEnv;
  StdinIs input = StdinIs::DevNull;
  StdoutIs output = StdoutIs::DevNull;
  std::string errorLog = "/dev/null";  // standard error goes here
  bool rawSlave = false;  // the slave in raw mode from the start
  int descriptor3 = -1;   // handed to the program as its descriptor 3
};

struct Launched {
  pid_t pid = -1;
  int master = -1;    // the caller's side of the pseudo-terminal
  int slave = -1;     // kept open so that the master never sees a hang-up
  int keyboard = -1;  // write end of the stdin pipe
  int screen = -1;    // read end of the stdout pipe
  int64_t startNs = 0;  // taken just before fork()
};

int64_t NowNs();
Launched Launch(const LaunchPlan& plan);
// Reads `fd` into `seen` until it holds `marker` or `deadlineNs` passes.
// Gives the time the marker was complete, or -1.
int64_t ReadUntil(int fd, std::string& seen, const std::string& marker,
                  int64_t deadlineNs);
// Kills the program, reaps it and closes every descriptor.
void Stop(Launched& l);
