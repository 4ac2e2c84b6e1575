// dialroll-door32 DROPFILE [LINE]: writes the door information file from a
// DOOR32.SYS drop file and runs the dialroll beside this program in its
// place, with DIALROLL_COM1 naming the caller's line.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "door/door32_drop.h"
#include "platform/counted_string.h"
#include "platform/program_usage.h"

namespace {

constexpr const char* kUsage =
    "Usage: dialroll-door32 DROPFILE [LINE]\n"
    "Starts the dialroll door for the caller that a DOOR32.SYS drop file\n"
    "describes: writes the door information file pcedoor.da<NODE> in the\n"
    "BBS home (PCEXPRESS) and runs the dialroll beside this program as\n"
    "'dialroll NODE'. The caller's line (DIALROLL_COM1) is LINE when given\n"
    "(any line form the door knows, e.g. tcp:127.0.0.1:6000), else the drop\n"
    "file's comm handle (telnet:fd:N for a telnet call, fd:N for a serial\n"
    "one), else standard input when the handle is -1 or not open.\n";

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "dialroll-door32: %s\n", message.c_str());
  std::exit(1);
}

bool ReadWhole(const char* path, std::string& text, std::string& why) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    why = strerror(errno);
    return false;
  }
  std::stringstream s;
  s << file.rdbuf();
  if (file.bad()) {
    why = "cannot be read";
    return false;
  }
  text = s.str();
  return true;
}

// An open descriptor that is a terminal or a socket.
bool TerminalOrSocket(long long fd) {
  if (fd < 0 || fd > INT_MAX) return false;
  struct stat st;
  if (fstat(static_cast<int>(fd), &st) != 0) return false;
  return S_ISSOCK(st.st_mode) || isatty(static_cast<int>(fd));
}

std::string DoorBesideMe() {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) Fail("cannot find where this program lies");
  std::string dir(self, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/') + 1) + "dialroll";
}

}  // namespace

int main(int argc, char** argv) {
  HandleHelpAndVersion(argc, argv, "dialroll-door32", kUsage);
  // A file size limit is an error to report (and the temporary file to
  // remove), not a death; the door ignores it too.
  signal(SIGXFSZ, SIG_IGN);
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const char* dropPath = argv[1];
  const char* lineArgument = argc == 3 ? argv[2] : nullptr;
  const char* home = std::getenv("PCEXPRESS");
  if (home == nullptr || *home == '\0')
    Fail("PCEXPRESS is not set: it names the BBS home");

  std::string text, why;
  if (!ReadWhole(dropPath, text, why)) Fail(std::string(dropPath) + ": " + why);
  Door32Drop drop;
  int badLine = 0;
  if (!ParseDoor32(text, drop, badLine, why)) {
    if (badLine == 0) Fail(std::string(dropPath) + ": " + why);
    Fail(std::string(dropPath) + " line " + std::to_string(badLine) + ": " + why);
  }
  std::string line;
  if (!ChooseDoor32Line(drop, lineArgument, TerminalOrSocket(drop.handle),
                        TerminalOrSocket(STDIN_FILENO), line, why)) {
    if (lineArgument != nullptr) Fail(std::string("line ") + lineArgument + ": " + why);
    Fail(std::string(dropPath) + " line 2: " + why);
  }

  std::string door = DoorBesideMe();
  std::string node = std::to_string(drop.node);
  if (!WriteDoorInfoFile(MakeCounted(node), DoorInfoFromDrop(drop), why)) Fail(why);
  if (!line.empty()) setenv("DIALROLL_COM1", line.c_str(), 1);
  char* doorArgs[] = {door.data(), node.data(), nullptr};
  execv(door.c_str(), doorArgs);
  Fail("cannot run " + door + ": " + strerror(errno));
}
