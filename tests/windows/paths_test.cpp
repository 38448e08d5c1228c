// Per-user folders on Windows: the variables first, the known-folder lookups
// only when a variable is unset or empty.
#include "base/paths.h"

#include <gtest/gtest.h>
#include <windows.h>

// These two build on windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/win_text.h"
#include "support/temp_env.h"

namespace {

// Asks the shell for the folder with KF_FLAG_DONT_VERIFY, so it need not exist. It returns an
// empty string when the lookup fails. The buffer is freed on both paths, since CoTaskMemFree
// accepts a null pointer.
std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  std::string out;
  if (SUCCEEDED(::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw))) {
    out = base::win::Narrow(raw);
  }
  ::CoTaskMemFree(raw);
  return out;
}

// Sets a variable for the object's life and puts the old value back.
class ScopedVar {
 public:
  // Records whether the variable existed, and its value, before replacing it, so that the
  // destructor can tell a variable that was unset from one that was set.
  ScopedVar(const wchar_t* name, const std::wstring& value) : name_(name) {
    const wchar_t* old = ::_wgetenv(name);
    had_ = old != nullptr;
    if (old) old_ = old;
    ::_wputenv_s(name, value.c_str());
  }
  // A variable that was unset before is put back as empty, which removes it again.
  ~ScopedVar() { ::_wputenv_s(name_, had_ ? old_.c_str() : L""); }

 private:
  // Not owned: the caller's string must outlive the object. The literals in kFolders do.
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

// Ties each variable to the lookup that reads it and to the known folder that lookup falls back
// to.
struct FolderCase {
  const wchar_t* var;
  base::Result<std::string> (*lookup)();
  const KNOWNFOLDERID* known;
};

const FolderCase kFolders[] = {
    {L"AppData", base::UserConfigDir, &FOLDERID_RoamingAppData},
    {L"LocalAppData", base::UserCacheDir, &FOLDERID_LocalAppData},
    {L"USERPROFILE", base::UserHomeDir, &FOLDERID_Profile},
};

TEST(WindowsFolders, VariablesNameTheFolders) {
  testing_support::TempDir dir;
  for (const FolderCase& c : kFolders) {
    SCOPED_TRACE(base::win::Narrow(c.var));
    // This path is never created, so the test expects the lookup to hand back the variable's text
    // as it is.
    const std::string redirected = dir.path() + "\\用户 数据\\" + base::win::Narrow(c.var);
    ScopedVar var(c.var, base::win::Widen(redirected));
    base::Result<std::string> got = c.lookup();
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, redirected);
  }
}

TEST(WindowsFolders, UnsetOrEmptyVariableFallsBackToTheKnownFolder) {
  for (const FolderCase& c : kFolders) {
    SCOPED_TRACE(base::win::Narrow(c.var));
    const std::string known = KnownFolder(*c.known);
    // An empty result means the shell lookup failed, and the comparison below would prove nothing.
    ASSERT_FALSE(known.empty());
    // An empty value removes the variable from the C runtime's environment.
    ScopedVar var(c.var, L"");
    EXPECT_EQ(::_wgetenv(c.var), nullptr);
    base::Result<std::string> got = c.lookup();
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_EQ(*got, known);
  }
}

TEST(WindowsFolders, TempDirAndMakeDirsWithChineseNames) {
  testing_support::TempDir dir;
  // Both TEMP and TMP point to the same place, so the expected result holds whichever of the two
  // base::TempDir reads.
  ScopedVar tmp(L"TEMP", base::win::Widen(dir.path() + "\\临时 文件"));
  ScopedVar tmp2(L"TMP", base::win::Widen(dir.path() + "\\临时 文件"));
  EXPECT_EQ(base::TempDir(), dir.path() + "\\临时 文件");

  const std::string deep = dir.path() + "\\一\\二 三\\四";
  ASSERT_TRUE(base::MakeDirs(deep, 0700));
  EXPECT_TRUE(std::filesystem::is_directory(base::ToPath(deep)));
  // A second call on a tree that already exists still succeeds.
  EXPECT_TRUE(base::MakeDirs(deep, 0700));  // exists already

  testing_support::WriteFile(dir.path() + "\\文件", "x");
  // A plain file in the middle of the path makes the call fail, and its error text starts with
  // "mkdir ".
  base::Status blocked = base::MakeDirs(dir.path() + "\\文件\\sub", 0700);
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().Text().rfind("mkdir ", 0), 0u) << blocked.error().Text();
}

}  // namespace
