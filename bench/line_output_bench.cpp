// Output rate: one or more screenfuls of the door's logoff screen sent to
// the caller through the door's own output path (SendLine: every byte to
// the line queue and to the local screen model, then the flush the door
// does before it waits), against the same bytes written to the
// pseudo-terminal in 4 KiB writes. Each iteration ends when the caller's
// side has read every byte.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "adder/list_store.h"
#include "door/caller_io.h"
#include "door/door_info.h"
#include "platform/devices/line.h"
#include "platform/devices/local_console.h"
#include "platform/files/descriptors.h"
#include "platform/platform.h"
#include "stats.h"

namespace {

constexpr int kListRows = 19;  // with the 6 frame lines, 25: one screen
constexpr size_t kReferenceWrite = 4096;
constexpr double kAllowedSlowdown = 2.0;  // at least half the rate

int master = -1;
int slave = -1;
std::vector<CountedString> screenLines;
std::string screenBytes;  // the lines with their CR LF

CountedString Field(const char* text, uint8_t width) {
  return PadRight(MakeCounted(text), width);
}

void MakeScreen() {
  for (std::string_view line : kAnsiFrame.header) screenLines.push_back(MakeCounted(line));
  for (int i = 0; i < kListRows; ++i) {
    std::string name = "Board number " + std::to_string(i);
    Entry e = {Field(name.c_str(), kNameWidth), Field("+1-555-0100", kNumberWidth),
               Field("Somewhere", kGroupWidth)};
    screenLines.push_back(AnsiRow(e));
  }
  screenLines.push_back(MakeCounted(kAnsiFrame.bottom));
  screenLines.push_back(MakeCounted(kAnsiFrame.last));
  for (const CountedString& line : screenLines) {
    screenBytes += View(line);
    screenBytes += "\r\n";
  }
}

// The door's line on a fresh pseudo-terminal, as for a remote caller at
// 2400 baud; the local screen model is kept but drawn nowhere.
void OpenDoorLine() {
  char name[256];
  if (openpty(&master, &slave, name, nullptr, nullptr) != 0) std::abort();
  termios t;
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  setenv("DIALROLL_COM1", name, 1);
  gDoorInfo.raw[door_field::ComPort] = 0;
  gDoorInfo.raw[door_field::Baud] = 2400 & 0xFF;
  gDoorInfo.raw[door_field::Baud + 1] = 2400 >> 8;
  LineOpen(0);
  ConsoleDetachFromLine();
}

// The caller's side is read all the time by its own thread, as a caller's
// terminal would; an iteration waits until its bytes have all come.
std::atomic<size_t> received{0};
size_t expected = 0;

void ReadCallerSide() {
  char buf[65536];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) {
      received.fetch_add(static_cast<size_t>(n));
      received.notify_one();
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

void AwaitOnCallerSide(size_t count) {
  expected += count;
  for (size_t now = received.load(); now < expected; now = received.load())
    received.wait(now);
}

void DoorSendLine(benchmark::State& state) {
  int screens = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int s = 0; s < screens; ++s)
      for (const CountedString& line : screenLines) SendLine(line);
    LineFlushOutput();
    AwaitOnCallerSide(screenBytes.size() * screens);
  }
  state.SetBytesProcessed(state.iterations() * screenBytes.size() * screens);
}

void DoorLineQueue(benchmark::State& state) {
  int screens = static_cast<int>(state.range(0));
  for (auto _ : state) {
    for (int s = 0; s < screens; ++s)
      for (char c : screenBytes) LineSendByte(static_cast<uint8_t>(c));
    LineFlushOutput();
    AwaitOnCallerSide(screenBytes.size() * screens);
  }
  state.SetBytesProcessed(state.iterations() * screenBytes.size() * screens);
}

void Writes4KiB(benchmark::State& state) {
  int screens = static_cast<int>(state.range(0));
  std::string bytes;
  for (int s = 0; s < screens; ++s) bytes += screenBytes;
  for (auto _ : state) {
    for (size_t at = 0; at < bytes.size(); at += kReferenceWrite) {
      size_t n = std::min(kReferenceWrite, bytes.size() - at);
      if (!WriteAll(slave, bytes.data() + at, n)) std::abort();
    }
    AwaitOnCallerSide(bytes.size());
  }
  state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(DoorSendLine)->Arg(1)->Arg(4)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(DoorLineQueue)->Arg(1)->Arg(4)->Repetitions(5)->ReportAggregatesOnly();
BENCHMARK(Writes4KiB)->Arg(1)->Arg(4)->Repetitions(5)->ReportAggregatesOnly();

// Keeps the median time of each benchmark for the verdict.
class MedianKeeper : public benchmark::ConsoleReporter {
 public:
  MedianKeeper() : ConsoleReporter(OO_Tabular) {}
  std::map<std::string, double> medianNs;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medianNs[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

double MedianOf(const MedianKeeper& k, const char* benchmark, const char* screens) {
  auto found = k.medianNs.find(std::string(benchmark) + "/" + screens);
  return found == k.medianNs.end() ? 0 : found->second;
}

// The verdict is on the door's whole path; the line queue alone is shown
// beside it.
void ReportRates(const MedianKeeper& k) {
  bool pass = true;
  std::printf("Output rate (median time per iteration; rate against 4 KiB writes)\n");
  for (const char* screens : {"1", "4"}) {
    double door = MedianOf(k, "DoorSendLine", screens);
    double queue = MedianOf(k, "DoorLineQueue", screens);
    double ref = MedianOf(k, "Writes4KiB", screens);
    if (door == 0 || queue == 0 || ref == 0) return;  // filtered out
    std::printf("  %s screen(s), %zu bytes: door %.1f us (%.2fx), line queue alone %.1f us"
                " (%.2fx), 4 KiB writes %.1f us\n",
                screens, screenBytes.size() * std::atoi(screens), door / 1e3, ref / door,
                queue / 1e3, ref / queue, ref / 1e3);
    pass = pass && door <= kAllowedSlowdown * ref;
  }
  PrintVerdict("output-rate", pass, "door's rate >= 0.5x that of 4 KiB writes, 1 and 4 screens");
}

}  // namespace

int main(int argc, char** argv) {
  MakeScreen();
  OpenDoorLine();
  std::thread(ReadCallerSide).detach();
  benchmark::Initialize(&argc, argv);
  MedianKeeper keeper;
  benchmark::RunSpecifiedBenchmarks(&keeper);
  ReportRates(keeper);
  benchmark::Shutdown();
}
