#pragma once

#include <string>

namespace testing_support {

// A fresh folder that is removed when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string Join(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR at fresh folders
// inside a TempDir for the object's life, and puts the previous values back
// afterwards. Create it before any thread of the test starts.
class ScopedUserDirs {
 public:
  ScopedUserDirs();
  ~ScopedUserDirs();
  std::string home() const { return root_.Join("home"); }
  std::string config() const { return root_.Join("config"); }
  std::string cache() const { return root_.Join("cache"); }
  std::string tmp() const { return root_.Join("tmp"); }

 private:
  TempDir root_;
  std::string saved_[4];
  bool had_[4] = {};
};

// The Python 3 interpreter for the stand-ins and readers: Debian's own when
// present (a version-manager shim on PATH costs a second per start).
std::string PythonExecutable();

// Writes a file with the given bytes, creating missing folders.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace testing_support
