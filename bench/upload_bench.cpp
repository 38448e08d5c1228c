// One uploader::Upload of a file per process, for bench/upload_bench.sh,
// which times the whole process against curl. The credentials come from the
// environment (BENCH_OSS_ENDPOINT, BENCH_OSS_BUCKET, BENCH_OSS_KEY_ID,
// BENCH_OSS_KEY_SECRET, BENCH_OSS_TOKEN), never from the command line.
//
// Usage: upload_bench put|multipart FILE KEY
// Prints nothing on success; the exit status tells whether Upload succeeded.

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
  if (argc != 4 || (std::string(argv[1]) != "put" && std::string(argv[1]) != "multipart")) {
    std::fprintf(stderr, "usage: %s put|multipart FILE KEY\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string file = argv[2];
  const std::string key = argv[3];

  auto creds = std::make_shared<sts::Credentials>();
  creds->Endpoint = Env("BENCH_OSS_ENDPOINT");
  creds->Bucket = Env("BENCH_OSS_BUCKET");
  creds->AccessKeyId = Env("BENCH_OSS_KEY_ID");
  creds->AccessKeySecret = Env("BENCH_OSS_KEY_SECRET");
  creds->SecurityToken = Env("BENCH_OSS_TOKEN");

  // One request whatever the size, or 5 MiB parts three at a time.
  const config::UploadConfig cfg =
      mode == "put" ? config::UploadConfig{0, 5, 3} : config::UploadConfig{1, 5, 3};
  const base::Status st =
      uploader::Upload(base::Context::Background(), creds, file, key, cfg, nullptr);
  if (!st.ok()) {
    std::fprintf(stderr, "upload failed: %s\n", st.error().Text().c_str());
    return 1;
  }
  return 0;
}
