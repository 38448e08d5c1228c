#include "zipper/zipper.h"

#include <archive.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/paths.h"
#include "zipper/add_file.h"
#include "zipper/writer_error.h"

namespace zipper {
namespace {

namespace fs = std::filesystem;

// Stored entries, and names flagged as UTF-8 so that readers do not fall back
// to a local code page for non-ASCII names.
constexpr char kWriterOptions[] = "zip:compression=store,zip:hdrcharset=UTF-8";
constexpr int kWriteBlock = 256 * 1024;

// Names of the regular files directly in dir, in byte order. Folders and
// anything else that is not a regular file (a pipe would block the reader)
// are left out.
base::Result<std::vector<std::string>> ListFiles(const std::string& dir) {
  std::error_code ec;
  fs::directory_iterator it(base::ToPath(dir), ec);
  if (ec) return base::PathError("open", dir, ec);
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    if (!it->is_regular_file(typeEc)) continue;
    names.push_back(base::FromPath(it->path().filename()));
  }
  if (ec) return base::PathError("readdir", dir, ec);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ParentOf(const std::string& path) {
  return base::FromPath(base::ToPath(path).parent_path());
}

base::Error ErrnoError(const char* op, const std::string& path, int err) {
  return base::PathError(op, path, std::error_code(err, std::generic_category()));
}

// The archive file being written: its descriptor, closed at most once.
class OutputFile {
 public:
  explicit OutputFile(std::string path) : path_(std::move(path)) {}
  ~OutputFile() { (void)Close(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  base::Status Open() {
#ifdef _WIN32
    fd_ = ::_wopen(base::ToPath(path_).c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY,
                   _S_IREAD | _S_IWRITE);
#else
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
#endif
    if (fd_ < 0) return ErrnoError("open", path_, errno);
    return base::Status::Ok();
  }

  int fd() const {
    return fd_;
  }

  base::Status Close() {
    if (fd_ < 0) return base::Status::Ok();
#ifdef _WIN32
    const int rc = ::_close(fd_);
#else
    const int rc = ::close(fd_);
#endif
    fd_ = -1;
    if (rc != 0) return ErrnoError("close", path_, errno);
    return base::Status::Ok();
  }

  void Remove() {
    std::error_code ignored;
    fs::remove(base::ToPath(path_), ignored);
  }

 private:
  std::string path_;
  int fd_ = -1;
};

struct WriterDeleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};
using Writer = std::unique_ptr<struct archive, WriterDeleter>;

base::Result<Writer> StartWriter(int fd) {
  Writer writer(archive_write_new());
  if (!writer) return base::Error("zip writer: out of memory");
  if (archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
      archive_write_set_options(writer.get(), kWriterOptions) != ARCHIVE_OK ||
      archive_write_set_bytes_per_block(writer.get(), kWriteBlock) != ARCHIVE_OK ||
      // The archive ends where the ZIP ends: no padding to a whole block.
      archive_write_set_bytes_in_last_block(writer.get(), 1) != ARCHIVE_OK ||
      archive_write_open_fd(writer.get(), fd) != ARCHIVE_OK) {
    return WriterError(writer.get());
  }
  return writer;
}

}  // namespace

base::Status Pack(const base::Context& ctx, const std::string& srcDir,
                  const std::string& destPath) {
  auto names = ListFiles(srcDir);
  if (!names) return names.error();

  const std::string parent = ParentOf(destPath);
  if (!parent.empty()) {
    if (auto made = base::MakeDirs(parent, 0755); !made) return made;
  }

  const std::string tmpPath = destPath + ".tmp";
  OutputFile out(tmpPath);
  if (auto opened = out.Open(); !opened) return opened;

  // Every failure from here on leaves no partial archive behind.
  const auto abandon = [&](Writer writer, base::Error err) -> base::Status {
    if (writer) archive_write_close(writer.get());
    writer.reset();
    (void)out.Close();
    out.Remove();
    return err;
  };

  auto started = StartWriter(out.fd());
  if (!started) return abandon(nullptr, started.error());
  Writer writer = std::move(started.value());

  for (const std::string& name : *names) {
    // A cancellation is noticed between files; the caller must be able to
    // tell it from a failure, so the context's own error is returned.
    if (auto cancelled = ctx.Err()) return abandon(std::move(writer), *cancelled);
    const std::string path = base::FromPath(base::ToPath(srcDir) / base::ToPath(name));
    if (auto added = addFile(writer.get(), path, name); !added) {
      return abandon(std::move(writer), added.error());
    }
  }

  if (archive_write_close(writer.get()) != ARCHIVE_OK) {
    base::Error err = WriterError(writer.get());
    writer.reset();
    return abandon(nullptr, err);
  }
  writer.reset();
  if (auto closed = out.Close(); !closed) return abandon(nullptr, closed.error());

  // A failed rename keeps the finished archive under its temporary name.
  std::error_code ec;
  fs::rename(base::ToPath(tmpPath), base::ToPath(destPath), ec);
  if (ec) return base::PathError("rename", tmpPath, ec);
  return base::Status::Ok();
}

}  // namespace zipper
