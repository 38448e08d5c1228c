#pragma once

// What the helper children write for the tests that start them: their
// standard error, and the markers a test waits for.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/win_text.h"

namespace windows_testing {

// Writes all of bytes on standard error; a child that cannot ends with 3.
inline void WriteErr(const std::string& bytes) {
  HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!::WriteFile(err, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                     nullptr)) {
      std::exit(3);
    }
    done += n;
  }
}

// Written whole under another name first, so a reader never sees half of
// it; the line feed that ends it tells a reader it has the whole. False,
// with the reason on standard error, when it could not be written.
inline bool WriteMarker(const std::wstring& path, const std::string& text) {
  const std::wstring tmp = path + L".part";
  {
    std::ofstream out(std::filesystem::path(tmp), std::ios::binary | std::ios::trunc);
    out << text << '\n';
    out.close();
    if (!out) {
      WriteErr("marker: cannot write " + base::win::Narrow(tmp) + "\n");
      return false;
    }
  }
  if (!::MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    WriteErr("marker: cannot rename to " + base::win::Narrow(path) + ": error " +
             std::to_string(::GetLastError()) + "\n");
    return false;
  }
  return true;
}

}  // namespace windows_testing
