// Times zipper::Pack on a folder: zipper_bench SRC_DIR DEST_ZIP [RUNS]
// Prints the best wall-clock time in seconds.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/context.h"
#include "zipper/zipper.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SRC_DIR DEST_ZIP [RUNS]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const base::Status st = zipper::Pack(base::Context::Background(), argv[1], argv[2]);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!st.ok()) {
      std::fprintf(stderr, "pack failed: %s\n", st.error().Text().c_str());
      return 1;
    }
    if (took.count() < best) best = took.count();
  }
  std::printf("%.6f\n", best);
  return 0;
}
