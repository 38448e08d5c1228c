// One zipper::Pack of a folder per process, for bench/zip_bench.sh, which
// times the whole process against `zip`: zipper_bench SRC_DIR DEST_ZIP
// Prints nothing on success; the exit status tells whether Pack succeeded.
#include <cstdio>
#include <string>

#include "base/context.h"
#include "zipper/zipper.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SRC_DIR DEST_ZIP\n", argv[0]);
    return 2;
  }
  const base::Status st = zipper::Pack(base::Context::Background(), argv[1], argv[2]);
  if (!st.ok()) {
    std::fprintf(stderr, "pack failed: %s\n", st.error().Text().c_str());
    return 1;
  }
  return 0;
}
