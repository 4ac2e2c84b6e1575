#pragma once
// Order statistics of a set of samples, and the verdict line every
// benchmark prints.
#include <algorithm>
#include <cstdio>
#include <vector>

// The value at fraction `p` (0..1) of the sorted samples, nearest rank.
inline double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  size_t rank = static_cast<size_t>(p * static_cast<double>(samples.size()) + 0.5);
  if (rank > 0) --rank;
  return samples[std::min(rank, samples.size() - 1)];
}

inline double Median(const std::vector<double>& samples) { return Percentile(samples, 0.5); }

// "GOAL <name>: PASS|FAIL  <detail>", picked up by scripts/bench.sh.
inline void PrintVerdict(const char* goal, bool pass, const char* detail) {
  std::printf("GOAL %s: %s  %s\n", goal, pass ? "PASS" : "FAIL", detail);
}
