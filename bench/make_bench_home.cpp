// Makes a BBS home in the directory DIR (which exists) for the rebuild and
// memory benchmarks: the door information for node 1 (remote) and node 2
// (local caller), the configuration, and the two board lists with ROWS rows
// each: the plain list (79 characters a row) and the ANSI one (118 bytes a
// row), each row ended by CR LF, as the door writes them.
//   make_bench_home DIR ROWS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_home.h"

namespace {

std::string Padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

struct Fields {
  std::string name, number, group;
};

Fields FieldsOf(long row) {
  std::string n = std::to_string(row);
  return {Padded("Board " + n, 27), Padded("+1-555-" + n, 22), Padded("Group " + n, 23)};
}

std::string PlainRow(const Fields& f) {
  return "| " + f.name + "| " + f.number + "| " + f.group + "|\r\n";
}

std::string AnsiRow(const Fields& f) {
  return "\x1b[1m\x1b[34m| \x1b[35m" + f.name + "\x1b[34m| \x1b[32m" + f.number +
         "\x1b[34m| \x1b[35m" + f.group + "\x1b[34m|\r\n";
}

bool WriteList(const std::string& path, long rows, std::string (*rowOf)(const Fields&)) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::string block;
  for (long r = 0; r < rows; ++r) {
    block += rowOf(FieldsOf(r));
    if (block.size() >= (1 << 20)) {
      std::fwrite(block.data(), 1, block.size(), f);
      block.clear();
    }
  }
  std::fwrite(block.data(), 1, block.size(), f);
  return std::fclose(f) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_bench_home DIR ROWS\n");
    return 2;
  }
  std::string dir = FillBenchHome(argv[1]).dir;
  long rows = std::atol(argv[2]);
  bool ok = WriteList(dir + "/dlroll.!sc", rows, PlainRow) &&
            WriteList(dir + "/dlroll.!ns", rows, AnsiRow);
  return ok ? 0 : 1;
}
