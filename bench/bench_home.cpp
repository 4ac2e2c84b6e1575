/*
 * Sets up and removes the directory tree a benchmark runs the door in, and gives the binary and
 * environment to start it with. MakeBenchHome picks a fresh directory and leaves the contents to
 * FillBenchHome, which also serves a directory the caller chose. DoorEnvironment then points the
 * door at that same tree.
 */
#include "bench_home.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "records.h"

namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are written out
// before the function returns.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The nodes' callers differ in baud alone; the other fields keep their defaults.
std::string DoorInfoFor(uint32_t baud) {
  CallerRecord caller;
  caller.baud = baud;
  return DoorInfoBytes(caller);
}

}  // namespace

BenchHome MakeBenchHome() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp overwrites the six X in place, so the pattern must be
  // a writable string.
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dialroll-bench-XXXXXX";
  return FillBenchHome(mkdtemp(pattern.data()));
}

BenchHome FillBenchHome(const std::string& dir) {
  BenchHome home;
  home.dir = dir;
  home.textDir = home.dir + "/text";
  mkdir(home.textDir.c_str(), 0755);
  WriteBytes(home.dir + "/pcedoor.da" + kRemoteNode, DoorInfoFor(2400));
  WriteBytes(home.dir + "/pcedoor.da" + kLocalNode, DoorInfoFor(0));
  WriteBytes(home.dir + "/express.cf0", ConfigBytes(home.textDir + "/"));
  WriteBytes(home.dir + "/dlroll.!sc", "");
  WriteBytes(home.dir + "/dlroll.!ns", "");
  return home;
}

void RemoveBenchHome(const BenchHome& home) {
  std::string command = "rm -rf '" + home.dir + "'";
  // A failed removal is passed over, so the benchmark can still report its figures.
  if (std::system(command.c_str()) != 0) return;
}

// A file that can't be opened gives an empty string, just as an empty file does.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string DoorBinary() {
  const char* chosen = std::getenv("DIALROLL_BENCH_DOOR");
  return chosen != nullptr && *chosen != '\0' ? chosen : DIALROLL_BINARY;
}

std::vector<std::string> DoorEnvironment(const BenchHome& home) {
  return {"PATH=/usr/bin:/bin", "PCEXPRESS=" + home.dir, "DIALROLL_RUN_DIR=" + home.dir + "/run"};
}
