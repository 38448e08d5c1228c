// Times uploader::Upload of one file, several runs, one line of seconds per
// run. The credentials come from the environment (BENCH_OSS_ENDPOINT,
// BENCH_OSS_BUCKET, BENCH_OSS_KEY_ID, BENCH_OSS_KEY_SECRET,
// BENCH_OSS_TOKEN), never from the command line.
//
// Usage: upload_bench put|multipart FILE KEY RUNS

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "uploader/upload.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s put|multipart FILE KEY RUNS\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string file = argv[2];
  const std::string key = argv[3];
  const int runs = std::atoi(argv[4]);

  auto creds = std::make_shared<sts::Credentials>();
  creds->Endpoint = Env("BENCH_OSS_ENDPOINT");
  creds->Bucket = Env("BENCH_OSS_BUCKET");
  creds->AccessKeyId = Env("BENCH_OSS_KEY_ID");
  creds->AccessKeySecret = Env("BENCH_OSS_KEY_SECRET");
  creds->SecurityToken = Env("BENCH_OSS_TOKEN");

  // One request whatever the size, or 5 MiB parts three at a time.
  const config::UploadConfig cfg =
      mode == "put" ? config::UploadConfig{0, 5, 3} : config::UploadConfig{1, 5, 3};
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const base::Status st =
        uploader::Upload(base::Context::Background(), creds, file, key, cfg, nullptr);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!st.ok()) {
      std::fprintf(stderr, "upload failed: %s\n", st.error().Text().c_str());
      return 1;
    }
    std::printf("%.6f\n", took.count());
    std::fflush(stdout);
  }
  return 0;
}
