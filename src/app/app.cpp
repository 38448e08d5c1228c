#include "app/app.h"

#include <chrono>
#include <utility>

#include "app/export_failed.h"
#include "extract/ffmpeg_extractor.h"
#include "sts/build_config.h"

namespace app {

App::~App() {
  shutdown();
  // A repaint or a dialog answer that comes later finds no manager.
  live_->manager.store(nullptr);
}

void App::HandleDroppedPaths(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  (void)manager_->Add(paths);
}

void App::PickAndAddVideos(std::function<void(base::Status)> done) {
  picker_([live = live_, done = std::move(done)](base::Result<std::vector<std::string>> picked) {
    base::Status st;
    if (!picked) {
      if (!base::IsCanceled(picked.error())) st = picked.error();
    } else if (!live->stopped.load()) {
      // Once stopped, the manager takes no more tasks; the pick is dropped.
      if (task::Manager* m = live->manager.load()) (void)m->Add(*picked);
    }
    if (done) done(st);
  });
}

base::Result<std::string> App::ExportFailed() {
  return exportFailedTo(manager_->List(), exportDirs_(), std::chrono::system_clock::now());
}

base::Status App::RetryTask(const std::string& id) {
  return manager_->Retry(id);
}

base::Status App::RemoveTask(const std::string& id) {
  return manager_->Remove(id);
}

std::int64_t App::ClearCompleted() {
  return manager_->ClearCompleted();
}

config::Data App::GetConfig() {
  return cfg_->Snapshot();
}

base::Status App::UpdateConfig(config::Data data) {
  if (data.Concurrency <= 0) data.Concurrency = 2;
  return cfg_->Replace(data);
}

void App::shutdown() {
  live_->stopped.store(true);
  if (manager_) manager_->Stop();
}

std::unique_ptr<App> NewApp() {
  return newApp(std::string(sts::kStsURL), nativeFilePicker());
}

std::unique_ptr<App> newApp(std::string stsURL, FilePicker picker) {
  // A settings file that cannot be read, made or decoded gives the defaults
  // for the whole run; they are never saved, so the file stays as it is.
  std::shared_ptr<config::Config> cfg;
  if (auto loaded = config::Load()) {
    cfg = std::move(loaded).value();
  } else {
    cfg = config::Default();
  }
  auto stsClient = sts::NewClient(
      std::move(stsURL), "GET", {},
      sts::Defaults{std::string(sts::kFallbackBucket), std::string(sts::kFallbackEndpoint),
                    std::string(sts::kFallbackKeyPrefix)});

  std::unique_ptr<App> a(new App());
  a->cfg_ = std::move(cfg);
  a->sts_ = std::move(stsClient);
  a->picker_ = picker ? std::move(picker) : nativeFilePicker();
  a->exportDirs_ = candidateExportDirs;
  // The bridge exists before the manager it lists: until the manager is in
  // place the list is empty.
  a->bridge_ = ui::NewBridge([live = a->live_] {
    task::Manager* m = live->manager.load();
    return m ? m->List() : std::vector<task::Task>{};
  });
  std::shared_ptr<task::FrameExtractor> extractor = extract::newFFmpegExtractor();
  a->manager_ = task::NewManager(a->cfg_, a->sts_, a->bridge_, std::move(extractor));
  a->live_->manager.store(a->manager_.get());
  return a;
}

}  // namespace app
