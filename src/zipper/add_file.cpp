#include "zipper/add_file.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "base/paths.h"
#include "zipper/writer_error.h"

namespace zipper {
namespace {

// Big enough that a frame takes a handful of reads, small enough to stay off
// the heap's large-allocation path for every one of several parallel packers.
constexpr std::size_t kChunkSize = 256 * 1024;

struct FileInfo {
  std::int64_t size = 0;
  std::int64_t mtimeSeconds = 0;  // seconds since 1970 UTC
  long mtimeNanos = 0;
  unsigned mode = 0;  // file type and permission bits
};

// A file opened for reading, closed when the object goes away (the close
// result does not matter for a file only read).
class InputFile {
 public:
  explicit InputFile(const std::string& path) : path_(path) {
#ifdef _WIN32
    fd_ = ::_wopen(base::ToPath(path).c_str(), _O_RDONLY | _O_BINARY);
#else
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
    if (fd_ < 0) openErrno_ = errno;
  }
  ~InputFile() {
    if (fd_ >= 0) {
#ifdef _WIN32
      ::_close(fd_);
#else
      ::close(fd_);
#endif
    }
  }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  std::optional<base::Error> OpenError() const {
    if (fd_ >= 0) return std::nullopt;
    return Failure("open", openErrno_);
  }

  base::Result<FileInfo> Stat() const {
    FileInfo info;
#ifdef _WIN32
    struct _stat64 st {};
    if (::_fstat64(fd_, &st) != 0) return Failure("stat", errno);
    info.mtimeSeconds = st.st_mtime;
#else
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Failure("stat", errno);
    info.mtimeSeconds = st.st_mtim.tv_sec;
    info.mtimeNanos = st.st_mtim.tv_nsec;
#endif
    info.size = st.st_size;
    info.mode = static_cast<unsigned>(st.st_mode);
    return info;
  }

  // Bytes read into buf; 0 at the end of the file.
  base::Result<std::size_t> Read(char* buf, std::size_t len) const {
    for (;;) {
#ifdef _WIN32
      const int n = ::_read(fd_, buf, static_cast<unsigned>(len));
#else
      const ssize_t n = ::read(fd_, buf, len);
#endif
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Failure("read", errno);
    }
  }

 private:
  base::Error Failure(const char* op, int err) const {
    return base::PathError(op, path_, std::error_code(err, std::generic_category()));
  }

  std::string path_;
  int fd_ = -1;
  int openErrno_ = 0;
};

struct EntryDeleter {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

}  // namespace

base::Status addFile(struct archive* writer, const std::string& path,
                     const std::string& entryName) {
  InputFile file(path);
  if (auto err = file.OpenError()) return *err;

  auto info = file.Stat();
  if (!info) return info.error();

  std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
  if (!entry) return base::Error("zip entry: out of memory");
  std::string name = entryName;
  std::replace(name.begin(), name.end(), '\\', '/');
  archive_entry_set_pathname_utf8(entry.get(), name.c_str());
  archive_entry_set_size(entry.get(), info->size);
  archive_entry_set_mtime(entry.get(), static_cast<time_t>(info->mtimeSeconds), info->mtimeNanos);
  archive_entry_set_mode(entry.get(), info->mode);
  if (archive_write_header(writer, entry.get()) != ARCHIVE_OK) return WriterError(writer);

  std::vector<char> buf(kChunkSize);
  for (;;) {
    auto n = file.Read(buf.data(), buf.size());
    if (!n) return n.error();
    if (*n == 0) return base::Status::Ok();
    for (std::size_t done = 0; done < *n;) {
      const la_ssize_t wrote = archive_write_data(writer, buf.data() + done, *n - done);
      if (wrote < 0) return WriterError(writer);
      // The writer takes no more than the size in the entry's header: a file
      // that grew after it was measured would otherwise be cut short silently.
      if (wrote == 0) return base::Error(path + ": file grew while it was being packed");
      done += static_cast<std::size_t>(wrote);
    }
  }
}

}  // namespace zipper
