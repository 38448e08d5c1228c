// A generated video travels from file to stored object through the task
// manager with the real extractor (its embedded FFmpeg installed into the
// test's cache folder), the credentials stand-in and the OSS stand-in; the
// stored ZIP is read back with Python's zipfile.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "config/config.h"
#include "extract/ffmpeg_extractor.h"
#include "oss/oss_stack.h"
#include "sts/client.h"
#include "support/temp_env.h"
#include "task/keys.h"
#include "task/manager.h"

namespace {

// Waits for a task's last event.
class EndWaiter : public task::Emitter {
 public:
  void Emit(const std::string& event, const task::Payload& payload) override {
    const auto* t = std::get_if<task::Task>(&payload);
    if (!t || (event != "task:done" && event != "task:failed")) return;
    std::lock_guard<std::mutex> lock(mu_);
    ended_.push_back(*t);
    cv_.notify_all();
  }
  std::optional<task::Task> Wait(const std::string& id) {
    std::unique_lock<std::mutex> lock(mu_);
    std::optional<task::Task> found;
    cv_.wait_for(lock, std::chrono::seconds(120), [&] {
      for (const auto& t : ended_) {
        if (t.ID == id) found = t;
      }
      return found.has_value();
    });
    return found;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<task::Task> ended_;
};

base::Result<base::ProcessResult> RunChild(const std::string& program,
                                           const std::vector<std::string>& args) {
  return base::RunProcess(base::Context::Background(), {program, args});
}

TEST(EndToEnd, VideoBecomesAZipOf24FramesInOrder) {
  testing_support::ScopedUserDirs dirs;
  testing_support::TempDir work;

  const std::string video = work.Join("假期 Clip20240101x1.mp4");
  auto made = RunChild(BRISQUEL_TEST_FFMPEG, {"-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc2=size=640x360:rate=25:duration=3", "-c:v",
                                              "libx264", "-pix_fmt", "yuv420p", video});
  ASSERT_TRUE(made && made->exitCode == 0) << (made ? made->stderrText : made.error().Text());

  testing_support::OssStack stack;
  ASSERT_TRUE(stack.ok());

  auto cfg = std::make_shared<config::Config>(config::DefaultData(), "");
  auto stsClient = stack.NewCredentialsClient();
  auto waiter = std::make_shared<EndWaiter>();
  std::shared_ptr<task::FrameExtractor> extractor = extract::newFFmpegExtractor();
  auto manager = task::NewManager(cfg, stsClient, waiter, extractor);

  const std::vector<std::string> ids = manager->Add({video});
  ASSERT_EQ(ids.size(), 1u);
  std::optional<task::Task> ended = waiter->Wait(ids[0]);
  manager->Stop();
  ASSERT_TRUE(ended);
  ASSERT_EQ(ended->Status, task::StatusDone) << ended->Error;
  EXPECT_EQ(ended->Progress, 100);

  // The program's own FFmpeg went into the cache folder.
  EXPECT_TRUE(std::filesystem::is_directory(dirs.cache() + "/morvalen/bin"));

  const std::string key = task::renderKey("{prefix}/{name}.zip",
                                          testing_support::OssStack::kKeyPrefix, ended->VideoName);
  const auto object = stack.Object(key);
  ASSERT_TRUE(object.has_value()) << key;

  // Read the stored object back with an independent ZIP reader: the file in
  // the stand-in's store whose digest is the object's.
  const char* script = R"PY(
import hashlib, io, os, sys, zipfile
store, digest = sys.argv[1], sys.argv[2]
found = []
for root, _, names in os.walk(store):
    for n in names:
        with open(os.path.join(root, n), "rb") as f:
            body = f.read()
        if hashlib.sha256(body).hexdigest() == digest:
            found.append(body)
assert found, "no stored file holds the object"
z = zipfile.ZipFile(io.BytesIO(found[0]))
assert z.testzip() is None
for info in z.infolist():
    body = z.read(info)
    ok = body[:2] == b"\xff\xd8" and body[-2:] == b"\xff\xd9"
    sys.stderr.write("%s %d %s\n" % (info.filename, info.compress_type, "jpeg" if ok else "other"))
)PY";
  auto read = RunChild("/usr/bin/python3", {"-c", script, stack.DataDir(), object->sha256});
  ASSERT_TRUE(read) << read.error().Text();
  ASSERT_EQ(read->exitCode, 0) << read->stderrText;
  std::string want;
  for (int i = 0; i < 24; ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "frame_%02d.jpg 0 jpeg\n", i);  // 0: stored
    want += line;
  }
  EXPECT_EQ(read->stderrText, want);

  // Every work folder is gone again.
  for (const auto& e : std::filesystem::directory_iterator(dirs.tmp())) {
    EXPECT_NE(e.path().filename().string().rfind("morvalen-", 0), 0u) << e.path();
  }
}

}  // namespace
