/*
 * Checks how user folders are found from environment variables (XDG variables first, then HOME,
 * failure without either) and how MakeDirs creates nested folders.
 */
#include "base/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_env.h"

namespace {

TEST(PathsTest, XdgVariablesWinOverHome) {
  testing_support::ScopedUserDirs dirs;
  EXPECT_EQ(*base::UserConfigDir(), dirs.config());
  EXPECT_EQ(*base::UserCacheDir(), dirs.cache());
  EXPECT_EQ(*base::UserHomeDir(), dirs.home());
  EXPECT_EQ(base::TempDir(), dirs.tmp());

  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(*base::UserConfigDir(), dirs.home() + "/.config");
  EXPECT_EQ(*base::UserCacheDir(), dirs.home() + "/.cache");
}

TEST(PathsTest, LookupsFailWithoutHome) {
  testing_support::ScopedUserDirs dirs;
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("HOME");
  EXPECT_FALSE(base::UserConfigDir().has_value());
  EXPECT_FALSE(base::UserCacheDir().has_value());
  EXPECT_FALSE(base::UserHomeDir().has_value());
  ::unsetenv("TMPDIR");
  // TempDir returns a plain string rather than an optional, and without TMPDIR it falls back to
  // /tmp.
  EXPECT_EQ(base::TempDir(), "/tmp");
}

TEST(PathsTest, MakeDirsCreatesEachMissingLevelWithTheMode) {
  testing_support::TempDir dir;
  ::umask(022);
  std::string deep = dir.Join("a/b/c");
  ASSERT_TRUE(base::MakeDirs(deep, 0700));
  struct stat st {};
  ASSERT_EQ(::stat(dir.Join("a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(deep.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(base::MakeDirs(deep, 0700));  // exists already

  testing_support::WriteFile(dir.Join("file"), "x");
  // A regular file in the path makes creation fail, and the error text names the mkdir step.
  auto st2 = base::MakeDirs(dir.Join("file/sub"), 0755);
  ASSERT_FALSE(st2);
  EXPECT_NE(st2.error().Text().find("mkdir"), std::string::npos);
}

}  // namespace
