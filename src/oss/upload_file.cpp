// Multipart upload of a local file, resumable through a checkpoint file.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "base/strings.h"
#include "oss/bucket.h"
#include "oss/checkpoint.h"
#include "oss/part_plan.h"
#include "oss/progress_reporter.h"

namespace oss {
namespace {

// Relies on the text that MakeServiceError formats; the trailing comma keeps a longer code that
// merely starts with NoSuchUpload from matching.
bool IsNoSuchUpload(const base::Error& err) {
  return base::Contains(err.Text(), "ErrorCode=NoSuchUpload,");
}

// A checkpoint can only be continued for the same destination, the same
// unchanged file and the same cut into parts.
bool SameUpload(const Checkpoint& saved, const Checkpoint& wanted) {
  // The endpoint is compared as configured text. An empty uploadId never matches, so a record
  // without an id always leads to a new upload.
  return !saved.uploadId.empty() && saved.endpoint == wanted.endpoint &&
         saved.bucket == wanted.bucket && saved.key == wanted.key &&
         saved.filePath == wanted.filePath && saved.fileSize == wanted.fileSize &&
         saved.fileMtimeNs == wanted.fileMtimeNs && saved.partSize == wanted.partSize;
}

// The recorded parts that the service still holds exactly as recorded.
std::vector<UploadedPart> StillStored(const std::vector<UploadedPart>& recorded,
                                      const std::vector<UploadedPart>& listed,
                                      const std::vector<PartSpec>& plan) {
  std::vector<UploadedPart> kept;
  for (const UploadedPart& part : recorded) {
    // A recorded part is kept only if its number lies in the plan, its size equals the planned
    // size, the listing holds that number with an equal record, and the number is not kept
    // already. With three planned parts, recorded parts 1 and 2 and a listing of only part 1, just
    // part 1 is kept and part 2 is sent again.
    if (part.number < 1 || part.number > static_cast<int>(plan.size())) continue;
    if (part.size != plan[static_cast<std::size_t>(part.number - 1)].size) continue;
    auto it = std::find_if(listed.begin(), listed.end(),
                           [&](const UploadedPart& p) { return p.number == part.number; });
    if (it != listed.end() && *it == part &&
        std::none_of(kept.begin(), kept.end(),
                     [&](const UploadedPart& p) { return p.number == part.number; })) {
      kept.push_back(part);
    }
  }
  std::sort(kept.begin(), kept.end(),
            [](const UploadedPart& a, const UploadedPart& b) { return a.number < b.number; });
  return kept;
}

}  // namespace

base::Status Bucket::UploadFile(const std::string& key, const std::string& filePath,
                                std::int64_t partSize, const UploadOptions& opts) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path path = base::ToPath(filePath);
  // Size and modification time are read once, and both go into the checkpoint so that a later run
  // can tell whether the file changed.
  const auto size = fs::file_size(path, ec);
  if (ec) return base::PathError("stat", filePath, ec);
  const auto mtime = fs::last_write_time(path, ec);
  if (ec) return base::PathError("stat", filePath, ec);
  const auto fileSize = static_cast<std::int64_t>(size);

  auto planned = PlanParts(fileSize, partSize);
  if (!planned) return planned.error();
  const std::vector<PartSpec>& plan = *planned;
  // A routines value of 0 or below runs one worker; values above 100 run 100.
  const int routines = std::clamp(opts.routines, 1, 100);

  Checkpoint cp;
  cp.endpoint = state_->endpointText;
  cp.bucket = name_;
  cp.key = key;
  cp.filePath = filePath;
  cp.fileSize = fileSize;
  cp.fileMtimeNs =
      std::chrono::duration_cast<std::chrono::nanoseconds>(mtime.time_since_epoch()).count();
  cp.partSize = partSize;

  // Stat and planning errors return before Started, so only failures after this point report
  // Failed.
  ProgressReporter progress(opts.progress, fileSize);
  progress.Started(0);
  auto fail = [&progress](base::Error err) -> base::Status {
    progress.Failed();
    return err;
  };

  bool resumed = false;
  if (opts.checkpoint) {
    auto saved = LoadCheckpoint(opts.checkpointPath);
    if (saved && SameUpload(*saved, cp)) {
      // The saved upload is listed to find which parts the service still holds. NoSuchUpload
      // leaves resumed false, so a new upload is initiated, while any other listing error ends the
      // call.
      auto listed = ListParts(opts.ctx, key, saved->uploadId);
      if (listed) {
        resumed = true;
        cp.uploadId = saved->uploadId;
        cp.parts = StillStored(saved->parts, *listed, plan);
      } else if (!IsNoSuchUpload(listed.error())) {
        return fail(listed.error());
      }
    } else if (saved && !saved->uploadId.empty() && saved->endpoint == cp.endpoint &&
               saved->bucket == cp.bucket) {
      // The record belongs to another file or another cut: its parts would
      // never be completed, so free them (best effort) before starting anew.
      (void)AbortMultipartUpload(opts.ctx, saved->key, saved->uploadId);
    }
  }
  if (!resumed) {
    auto id = InitiateMultipartUpload(opts.ctx, key);
    if (!id) return fail(id.error());
    cp.uploadId = *id;
    // The new id is saved before any part is sent, so an interrupted run can still resume it or
    // abort it.
    if (opts.checkpoint) {
      if (auto saved = SaveCheckpoint(opts.checkpointPath, cp); !saved) {
        return fail(saved.error());
      }
    }
  }

  // Planned parts already in cp.parts count toward doneBytes; the rest become the work list, in
  // plan order.
  std::vector<PartSpec> todo;
  std::int64_t doneBytes = 0;
  for (const PartSpec& spec : plan) {
    const bool stored = std::any_of(cp.parts.begin(), cp.parts.end(),
                                    [&](const UploadedPart& p) { return p.number == spec.number; });
    if (stored) {
      doneBytes += spec.size;
    } else {
      todo.push_back(spec);
    }
  }
  if (doneBytes > 0) progress.Data(doneBytes);

  // Shared by the workers, guarded by mu.
  std::mutex mu;
  std::optional<base::Error> firstErr;
  std::size_t next = 0;
  std::vector<std::int64_t> sentOfPart(todo.size(), 0);
  std::int64_t sentInFlight = 0;

  const auto run = opts.ctx.WithCancel();
  const base::Context& runCtx = run.first;
  const base::Context::CancelFunc& cancelRun = run.second;
  auto worker = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::lock_guard lock(mu);
        if (firstErr || runCtx.Done() || next >= todo.size()) return;
        i = next++;
      }
      const PartSpec& spec = todo[i];
      auto onSent = [&, i](std::int64_t sent) {
        std::int64_t consumed = 0;
        {
          std::lock_guard lock(mu);
          // sent is the cumulative count of the current attempt, so only the change is added. When
          // a resend starts over, say from 60,000 down to 10,000, sentInFlight drops by 50,000 and
          // ProgressReporter ignores the lower total.
          sentInFlight += sent - sentOfPart[i];
          sentOfPart[i] = sent;
          consumed = doneBytes + sentInFlight;
        }
        progress.Data(consumed);
      };
      auto etag = UploadPart(runCtx, key, cp.uploadId, spec.number, filePath, spec.offset,
                             spec.size, onSent);
      std::int64_t consumed = 0;
      {
        std::lock_guard lock(mu);
        // The part's in-flight bytes are removed on both outcomes; on success its full size moves
        // into doneBytes instead.
        sentInFlight -= sentOfPart[i];
        sentOfPart[i] = 0;
        if (!etag) {
          // Record the first failure before stopping the others, so their
          // induced cancellations are never mistaken for the cause.
          if (!firstErr) firstErr = etag.error();
          cancelRun();
          return;
        }
        doneBytes += spec.size;
        // cp.parts stays sorted by number, the order CompleteMultipartUpload receives. It is saved
        // under mu, so checkpoint writes never overlap and each one sees a consistent list.
        cp.parts.push_back({spec.number, *etag, spec.size});
        std::sort(cp.parts.begin(), cp.parts.end(),
                  [](const UploadedPart& a, const UploadedPart& b) { return a.number < b.number; });
        if (opts.checkpoint) {
          if (auto saved = SaveCheckpoint(opts.checkpointPath, cp); !saved) {
            if (!firstErr) firstErr = saved.error();
            cancelRun();
            return;
          }
        }
        consumed = doneBytes + sentInFlight;
      }
      progress.Data(consumed);
    }
  };
  {
    // The jthreads join when this block ends, so every worker has returned before the shared state
    // below is read.
    std::vector<std::jthread> workers;
    const std::size_t count =
        std::min<std::size_t>(static_cast<std::size_t>(routines), todo.size());
    for (std::size_t i = 0; i < count; ++i) {
      try {
        workers.emplace_back(worker);
      } catch (const std::system_error&) {
        break;  // out of threads: go on with those that started
      }
    }
    // If no thread could start, the calling thread does the work itself; with an empty work list
    // no worker runs.
    if (workers.empty() && count > 0) worker();
  }
  // Releases the derived context once all workers are done.
  cancelRun();

  if (firstErr) {
    // With a checkpoint the parts stay for a later resume. Without one, the upload is aborted
    // unless the caller's own context is done.
    if (!opts.checkpoint && !opts.ctx.Done()) {
      // Nothing could resume these parts: free them.
      (void)AbortMultipartUpload(opts.ctx, key, cp.uploadId);
    }
    return fail(*firstErr);
  }
  // A caller cancellation with no part failure still fails the call, so a partial upload is not
  // completed.
  if (auto err = opts.ctx.Err()) return fail(*err);

  // Workers stop early only after recording an error or on a cancellation, and both are handled
  // above, so every planned part is in cp.parts here.
  if (auto done = CompleteMultipartUpload(opts.ctx, key, cp.uploadId, cp.parts); !done) {
    return fail(done.error());
  }
  // The checkpoint is removed only after completion; a failure to remove it is ignored through ec.
  if (opts.checkpoint) fs::remove(base::ToPath(opts.checkpointPath), ec);
  progress.Completed();
  return base::Status::Ok();
}

}  // namespace oss
