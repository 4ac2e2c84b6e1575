// The list copy of a screen rebuild, in process: the door's text files
// reading a list line by line and writing each line to a new screen file
// (as adder/screen_pass.cpp does), against copying the same bytes in
// 256 KiB reads and writes. On files in TMPDIR (the page cache, mostly).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/files/text_file.h"

namespace {

constexpr int kRows = 100000;

std::string dir;
std::string listPath, screenPath;
TextFile listFile, screenFile;  // large: kept in static storage

void MakeList() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/dialroll-copy-XXXXXX";
  dir = mkdtemp(pattern.data());
  listPath = dir + "/list.txt";
  screenPath = dir + "/screen.txt";
  std::string row =
      "\x1b[1m\x1b[34m| \x1b[35mBoard                      \x1b[34m| \x1b[32m+1-555-0100"
      "           \x1b[34m| \x1b[35mSomewhere              \x1b[34m|\r\n";
  std::string all;
  for (int i = 0; i < kRows; ++i) all += row;
  int fd = open(listPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) std::abort();
  close(fd);
}

void TextFileCopy(benchmark::State& state) {
  CountedString line;
  for (auto _ : state) {
    if (TextOpenRead(listFile, listPath) != 0) std::abort();
    if (TextCreateReplacing(screenFile, screenPath) != 0) std::abort();
    for (;;) {
      bool atEnd = false;
      TextAtEnd(listFile, atEnd);
      if (atEnd) break;
      TextReadLine(listFile, line);
      TextWriteLine(screenFile, View(line));
    }
    TextClose(listFile);
    TextClose(screenFile);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BlockCopy(benchmark::State& state) {
  static char block[kTextBufferSize];
  for (auto _ : state) {
    int in = open(listPath.c_str(), O_RDONLY);
    int out = open(screenPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (ssize_t n; (n = read(in, block, sizeof block)) > 0;)
      if (write(out, block, static_cast<size_t>(n)) != n) std::abort();
    close(in);
    close(out);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(TextFileCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BlockCopy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  MakeList();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::system(("rm -rf '" + dir + "'").c_str());
}
