// Child processes on Windows, with real children: the helper program, started
// from a folder whose name holds Chinese characters and a space.
#include "base/process.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/win_pipe.h"
#include "child.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using windows_testing::AwaitMarker;
using windows_testing::ChildPath;
using windows_testing::UniqueHandle;

class WindowsProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string dir = tmp_.path() + "\\工具 目录";
    fs::create_directories(base::ToPath(dir));
    child_ = dir + "\\child prog.exe";
    fs::copy_file(base::ToPath(ChildPath()), base::ToPath(child_));
  }

  base::Result<base::ProcessResult> Run(const std::vector<std::string>& args,
                                        const base::Context& ctx = base::Context::Background()) {
    return base::RunProcess(ctx, {child_, args});
  }

  testing_support::TempDir tmp_;
  std::string child_;
};

std::string Hex(const std::string& bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

TEST_F(WindowsProcess, EveryArgumentArrivesUnchanged) {
  const std::vector<std::string> args = {
      "",
      "plain",
      "two words",
      "C:\\视频\\假期 2024.mp4",
      "say \"hi\"",
      "\"",
      "ends with backslash\\",
      "C:\\dir with space\\",
      "trailing\\\\",
      "\\\\server\\share\\x.mp4",
      "\\\"",
      "a\\\\b c",
      "tab\there",
      "scale=w='min(1280,iw)':h='min(1280,ih)':force_original_aspect_ratio=decrease",
      "中文参数",
  };
  std::vector<std::string> all = {"args"};
  all.insert(all.end(), args.begin(), args.end());
  auto r = Run(all);
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->exitCode, 0);
  EXPECT_EQ(windows_testing::SplitAtNul(r->stderrText), args);
}

TEST_F(WindowsProcess, StandardErrorArrivesByteExact) {
  struct Case {
    const char* name;
    std::string bytes;
    int repeat;
  } cases[] = {
      {"nothing", "", 1},
      {"line feeds stay bare", "one\ntwo\n", 1},
      {"carriage returns stay", "Duration: 00:00:02.50\r\nerror line\r\n", 1},
      {"utf-8 and raw bytes", "视频时长无效: 时长\n\xff\xfe\x80", 1},
      {"zero bytes", std::string("a\0b\0", 4), 1},
      {"more than any pipe buffer", "0123456789abcdef\n", 200000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = Run({"stderr", Hex(c.bytes), std::to_string(c.repeat)});
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->exitCode, 0);
    std::string want;
    for (int i = 0; i < c.repeat; ++i) want += c.bytes;
    EXPECT_EQ(r->stderrText.size(), want.size());
    EXPECT_TRUE(r->stderrText == want);
  }
}

// A read of zero bytes is not the end of standard error: on Windows an empty
// write reaches the reader as one, and only the pipe's end (every writer has
// closed it) may end the reading. Wine drops empty writes on the runner's
// pipe, so there the child's pieces alone cannot show it; the same reading
// is therefore also fed by a message pipe, where an empty message is a read
// of zero bytes under Wine as on Windows.
TEST_F(WindowsProcess, ZeroByteReadsDoNotEndTheReading) {
  std::vector<std::string> pieces = {""};
  std::string want;
  for (int i = 0; i < 20; ++i) {
    const std::string line = "line " + std::to_string(i) + "\n";
    pieces.insert(pieces.end(), {line, "", ""});
    want += line;
  }

  {
    SCOPED_TRACE("message pipe");
    const std::wstring name =
        L"\\\\.\\pipe\\brisquel-zero-reads-" + std::to_wstring(::GetCurrentProcessId());
    UniqueHandle server(::CreateNamedPipeW(name.c_str(),
                                           PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                           64 * 1024, 64 * 1024, 0, nullptr));
    ASSERT_NE(server.get(), INVALID_HANDLE_VALUE) << ::GetLastError();
    UniqueHandle client(
        ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(client.get(), INVALID_HANDLE_VALUE) << ::GetLastError();

    // An empty message is a successful read of zero bytes here; were it
    // not, the reading below would meet none.
    DWORD n = 1;
    char byte = 0;
    ASSERT_TRUE(::WriteFile(client.get(), "", 0, &n, nullptr));
    ASSERT_TRUE(::ReadFile(server.get(), &byte, 1, &n, nullptr)) << ::GetLastError();
    ASSERT_EQ(n, 0u);

    // Every message fits in the pipe's buffer, so all are written before the
    // reading starts, and the pipe ends with the writer's handle.
    for (const std::string& piece : pieces) {
      ASSERT_TRUE(
          ::WriteFile(client.get(), piece.data(), static_cast<DWORD>(piece.size()), &n, nullptr));
      ASSERT_EQ(n, piece.size());
    }
    client.Close();
    std::string text;
    base::win::ReadPipeToEnd(server.get(), text);
    EXPECT_EQ(text, want);
  }
  {
    SCOPED_TRACE("the child's standard error, written piece by piece");
    std::vector<std::string> args = {"pieces"};
    for (const std::string& piece : pieces) args.push_back(Hex(piece));
    auto r = Run(args);
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->exitCode, 0);
    EXPECT_EQ(r->stderrText, want);
  }
}

TEST_F(WindowsProcess, ExitCodeAndErrorText) {
  auto r = Run({"exit", "3"});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 3);
  EXPECT_FALSE(r->Success());
  EXPECT_EQ(r->stderrText, "bye");
  ASSERT_TRUE(r->ExitError().has_value());
  EXPECT_EQ(r->ExitError()->Text(), "exit status 3");
}

TEST_F(WindowsProcess, StandardInputAndOutputAreTheNullDevice) {
  auto r = Run({"startup"});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_NE(r->stderrText.find("stdin-empty=1\n"), std::string::npos) << r->stderrText;
  EXPECT_NE(r->stderrText.find("stdout-writable=1\n"), std::string::npos) << r->stderrText;
}

TEST_F(WindowsProcess, ProgramThatCannotStartIsAnError) {
  const std::string missing = tmp_.path() + "\\不存在\\none.exe";
  auto r = base::RunProcess(base::Context::Background(), {missing, {"-version"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Text().rfind("start " + missing + ": ", 0), 0u) << r.error().Text();
  EXPECT_GT(r.error().Text().size(), ("start " + missing + ": ").size());
  EXPECT_FALSE(base::IsCanceled(r.error()));
}

TEST_F(WindowsProcess, CanceledContextStartsNothing) {
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  cancel();
  const std::string marker = tmp_.path() + "\\never";
  auto r = Run({"sleep", marker}, ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::IsCanceled(r.error()));
  EXPECT_FALSE(fs::exists(base::ToPath(marker)));
}

// A child that would sleep for ever, with a child of its own that holds the
// same standard error: cancelling kills both, and the call returns.
TEST_F(WindowsProcess, CancellationKillsTheChildAndWhatItStarted) {
  const std::string marker = tmp_.path() + "\\sleeping";
  // Leaving the test on any path cancels the run and joins its thread.
  windows_testing::ChildRun run([&](const base::Context& ctx) {
    return Run({"sleep", marker, "spawn"}, ctx);
  });

  std::optional<std::string> ids = AwaitMarker(marker, run.Ended());
  ASSERT_TRUE(ids) << "no marker; " << windows_testing::DescribeRun(run.Wait());
  std::istringstream idStream(*ids);
  DWORD childId = 0, secondId = 0;
  idStream >> childId >> secondId;
  ASSERT_NE(childId, 0u) << *ids;
  ASSERT_NE(secondId, 0u) << *ids;
  UniqueHandle child(
      ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, childId));
  UniqueHandle second(
      ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, secondId));
  ASSERT_NE(child.get(), nullptr);
  ASSERT_NE(second.get(), nullptr);
  EXPECT_EQ(::WaitForSingleObject(child.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

  run.Cancel();
  const base::Result<base::ProcessResult>& r = run.Wait();
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::IsCanceled(r.error())) << r.error().Text();

  // The call waited for the child's end; the second child was killed with it
  // (it would otherwise sleep for ever and keep the pipe open).
  EXPECT_EQ(::WaitForSingleObject(child.get(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(::WaitForSingleObject(second.get(), INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
  DWORD code = 0;
  ASSERT_TRUE(::GetExitCodeProcess(child.get(), &code));
  EXPECT_EQ(code, 1u);
  ASSERT_TRUE(::GetExitCodeProcess(second.get(), &code));
  EXPECT_EQ(code, 1u);
}

}  // namespace
