// One run of a task: frames, ZIP, credentials, upload, each stage announced.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "base/paths.h"
#include "base/strings.h"
#include "task/classify.h"
#include "task/keys.h"
#include "task/manager.h"
#include "task/work_dir.h"
#include "uploader/upload.h"
#include "zipper/zipper.h"

namespace task {
namespace {

// Passed as FrameCount on every run, whatever the settings say, so each run asks the extractor for
// the same number of frames.
constexpr std::int64_t kFrameCount = 24;
// Filled by renderKey with the credentials' key prefix and the task's video name to give the
// object key of the upload.
constexpr char kKeyTemplate[] = "{prefix}/{name}.zip";

constexpr char kMsgNoVideoPath[] = "找不到视频文件";
constexpr char kMsgWorkDir[] = "创建临时目录失败";
constexpr char kMsgPack[] = "打包失败";

// Runs its function when the scope is left, whichever way.
template <typename F>
class scopeExit {
 public:
  explicit scopeExit(F f) : f_(std::move(f)) {}
  // Runs on every way out of the scope; locals are destroyed in reverse order, so a guard declared
  // later runs earlier.
  ~scopeExit() { f_(); }
  scopeExit(const scopeExit&) = delete;
  scopeExit& operator=(const scopeExit&) = delete;

 private:
  F f_;
};

std::string joinPath(const std::string& dir, const char* name) {
  return base::FromPath(base::ToPath(dir) / name);
}

// Changes status, progress and stage together, as every stage start does.
auto enterStage(const Status& status, const char* stage) {
  // The status is captured by reference, so it must outlive the lambda; the callers pass the
  // namespace-level Status constants, and update applies the lambda at once.
  return [&status, stage](Task& t) {
    t.Status = status;
    t.Progress = 0;
    t.Stage = stage;
  };
}

}  // namespace

void Manager::process(const std::string& id) {
  std::shared_ptr<taskState> st = lookup(id);
  if (!st) return;  // removed while it waited in the queue
  run(st);
}

void Manager::run(const std::shared_ptr<taskState>& st) {
  // A child of the root context, so Stop's root cancel reaches this run; the child's cancel is
  // also stored in the task state so that Remove can reach it.
  auto child = root_.first.WithCancel();
  const base::Context ctx = child.first;
  const base::Context::CancelFunc cancel = child.second;
  std::string id;
  std::string videoName;
  std::string videoPath;
  bool removed = false;
  {
    // Copied under the task's lock so the stages below read them without locking.
    std::lock_guard lock(st->mu);
    st->cancel = cancel;
    id = st->data.ID;
    videoName = st->data.VideoName;
    videoPath = st->path;
    removed = st->removed;
  }
  // Cancelled when the run returns, by any path; declared first so that it
  // runs after the work folder is gone.
  scopeExit cancelRun([&cancel] { cancel(); });
  // Removed between the look-up and storing the cancel function: the removal
  // could not reach this run, so it cancels itself.
  if (removed) cancel();

  // An empty path is not a cancellation, so fail marks the task "failed" at once.
  if (videoPath.empty()) {
    fail(*st, kMsgNoVideoPath, base::Error("video path missing"));
    return;
  }

  base::Result<std::string> made = makeWorkDir(base::TempDir());
  if (!made) {
    fail(*st, kMsgWorkDir, made.error());
    return;
  }
  const std::string workDir = std::move(made.value());
  scopeExit removeWorkDir([&workDir] {
    std::error_code ignored;
    std::filesystem::remove_all(base::ToPath(workDir), ignored);
  });

  const std::string framesDir = joinPath(workDir, "frames");
  // One settings copy per run: a change made during the run takes effect only from the next run.
  const config::Data settings = cfg_->Snapshot();

  // update returns a copy with its lock already released, so Emit runs without holding any lock,
  // as the manager requires.
  emit_->Emit("task:updated", st->update(enterStage(StatusExtracting, "预处理中")));
  ExtractOptions opts;
  opts.VideoPath = videoPath;
  opts.LongEdge = settings.Output.LongEdge;
  opts.JpgQuality = settings.Output.JpgQuality;
  opts.FrameCount = kFrameCount;
  // No progress callback, so Progress stays at 0 for the whole extraction stage.
  if (base::Status s = extractor_->Extract(ctx, id, framesDir, opts, nullptr); !s) {
    fail(*st, classifyExtractErr(s.err()), s.error());
    return;
  }

  const std::string zipPath = joinPath(workDir, "frames.zip");
  emit_->Emit("task:updated", st->update(enterStage(StatusZipping, "打包中")));
  if (base::Status s = zipper::Pack(ctx, framesDir, zipPath); !s) {
    fail(*st, kMsgPack, s.error());
    return;
  }

  auto creds = stsCli_->Get(ctx);
  if (!creds) {
    // A cancelled context also lands here; fail checks the error itself and turns a cancellation
    // into "canceled" before any message is used.
    fail(*st, classifySTSErr(std::optional<base::Error>(creds.error())), creds.error());
    return;
  }
  const std::string key = renderKey(kKeyTemplate, creds.value()->KeyPrefix, videoName);

  emit_->Emit("task:updated", st->update(enterStage(StatusUploading, "上传中")));
  // The shared pointer is captured so the task state outlives the upload's callbacks, even if the
  // task is removed meanwhile.
  uploader::ProgressFn progress = [this, st](std::int64_t consumed, std::int64_t total) {
    uploadProgress(*st, consumed, total);
  };
  if (base::Status s =
          uploader::Upload(ctx, creds.value(), zipPath, key, settings.Upload, std::move(progress));
      !s) {
    fail(*st, classifyUploadErr(s.err()), s.error());
    return;
  }

  // Success emits the same copy twice: first as an update, then as "task:done".
  Task done = st->update([](Task& d) {
    d.Status = StatusDone;
    d.Progress = 100;
    d.Stage = "完成";
  });
  emit_->Emit("task:updated", done);
  emit_->Emit("task:done", done);
}

void Manager::uploadProgress(taskState& st, std::int64_t consumed, std::int64_t total) {
  // Integer division truncates: 1500 of 4000 bytes gives 150000 / 4000 = 37, shown as "上传中 37%"; a
  // total of 0 or less gives 0.
  std::int64_t pct = total > 0 ? consumed * 100 / total : 0;
  Task t = st.update([pct](Task& d) {
    d.Progress = pct;
    d.Stage = base::Sprintf("上传中 %lld%%", static_cast<long long>(pct));
  });
  emit_->Emit("task:updated", t);
}

void Manager::fail(taskState& st, const std::string& msg, const base::Error& err) {
  // A cancellation keeps the current Progress and Error, writes no log line and emits no
  // "task:failed".
  if (base::IsCanceled(err)) {
    emit_->Emit("task:updated", st.update([](Task& d) {
      d.Status = StatusCanceled;
      d.Stage = "已取消";
    }));
    return;
  }
  base::log::Printf("[task] %s id=%s err=%s", msg.c_str(), st.snapshot().ID.c_str(),
                    err.Text().c_str());
  Task t = st.update([&msg](Task& d) {
    d.Status = StatusFailed;
    d.Stage = "失败";
    d.Error = msg;
  });
  emit_->Emit("task:updated", t);
  emit_->Emit("task:failed", t);
}

}  // namespace task
