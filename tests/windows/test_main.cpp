// Every test process runs inside its own sandbox of per-user folders, so no
// test can reach the real profile, application data or temporary folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/paths.h"
#include "base/win_text.h"

int wmain(int argc, wchar_t** argv) {
  const std::wstring root = base::win::Widen(base::TempDir()) + L"\\brisquel-run-" +
                            std::to_wstring(::GetCurrentProcessId()) + L"-" +
                            std::to_wstring(::GetTickCount64());
  struct Var {
    const wchar_t* name;
    const wchar_t* sub;
  } vars[] = {
      {L"USERPROFILE", L"\\profile"},
      {L"AppData", L"\\profile\\AppData\\Roaming"},
      {L"LocalAppData", L"\\profile\\AppData\\Local"},
      {L"TEMP", L"\\tmp"},
      {L"TMP", L"\\tmp"},
  };
  for (const Var& v : vars) {
    const std::wstring dir = root + v.sub;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || ::_wputenv_s(v.name, dir.c_str()) != 0) return 2;
  }

  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
