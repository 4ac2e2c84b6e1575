#pragma once
// A temporary BBS home for the benchmarks: the door information for node 1
// (a remote caller, 2400 baud) and node 2 (a local caller), the
// configuration record and the two lists, empty.
#include <string>
#include <vector>

struct BenchHome {
  std::string dir;      // no trailing slash
  std::string textDir;  // dir + "/text"
};

BenchHome MakeBenchHome();
void RemoveBenchHome(const BenchHome& home);
// The door's whole environment: PATH and PCEXPRESS.
std::vector<std::string> DoorEnvironment(const BenchHome& home);

constexpr const char* kRemoteNode = "1";
constexpr const char* kLocalNode = "2";
// The door's first prompt ends with these bytes.
constexpr const char* kFirstPromptEnd = "(MAX 27 CHARS) : \x1b[0m\x1b[40m\x1b[37m";
