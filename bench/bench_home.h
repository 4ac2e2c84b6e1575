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

// A new home under TMPDIR (or /tmp).
BenchHome MakeBenchHome();
// Writes the home's files into the directory `dir`, which exists.
BenchHome FillBenchHome(const std::string& dir);
void RemoveBenchHome(const BenchHome& home);

std::string ReadWholeFile(const std::string& path);
// The door binary: DIALROLL_BENCH_DOOR when set (to compare two builds),
// else the one built beside the benchmarks.
std::string DoorBinary();
// The door's whole environment: PATH, PCEXPRESS and DIALROLL_RUN_DIR (the
// home's own run directory, for the nodes' console sockets).
std::vector<std::string> DoorEnvironment(const BenchHome& home);

constexpr const char* kRemoteNode = "1";
constexpr const char* kLocalNode = "2";
// The door's first prompt ends with these bytes.
constexpr const char* kFirstPromptEnd = "(MAX 27 CHARS) : \x1b[0m\x1b[40m\x1b[37m";
