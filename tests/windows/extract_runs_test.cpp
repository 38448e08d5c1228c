// How the extraction starts its FFmpeg on Windows: the program's extractor,
// as a task calls it, runs a stand-in found where the installation puts the
// executable. Its own program, so the process-wide installation is looked up
// here for the first time and finds the stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/paths.h"
#include "base/win_text.h"
#include "child.h"
#include "extract/ffmpeg_extractor.h"
#include "extract/ffmpeg_install.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Makes the file at path size bytes long (the bytes added are zeros).
void Extend(const std::string& path, std::size_t size) {
  windows_testing::UniqueHandle file(::CreateFileW(base::win::Widen(path).c_str(), GENERIC_WRITE, 0,
                                                   nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(file.get(), INVALID_HANDLE_VALUE) << ::GetLastError();
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  ASSERT_TRUE(::SetFilePointerEx(file.get(), end, nullptr, FILE_BEGIN)) << ::GetLastError();
  ASSERT_TRUE(::SetEndOfFile(file.get())) << ::GetLastError();
}

// The pieces of text that each end with an empty line.
std::vector<std::string> Records(const std::string& text) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  for (std::size_t end; (end = text.find("\n\n", begin)) != std::string::npos; begin = end + 2) {
    out.push_back(text.substr(begin, end + 1 - begin));
  }
  return out;
}

// Both runs of an extraction, the probe of the video and the sampling run,
// start FFmpeg hidden and with a console of its own that has no window, as
// the hidden-start test of the process runner shows for one child. The
// stand-in is the test child under the installed executable's name, of the
// resource's size, so the installation takes it as already there.
TEST(WindowsExtractRuns, BothFFmpegRunsStartHiddenWithoutAConsoleWindow) {
  TempDir dir;
  const std::string local = dir.path() + "\\本地 数据";
  ASSERT_EQ(::_wputenv_s(L"LocalAppData", base::win::Widen(local).c_str()), 0);

  const std::string bin = local + "\\morvalen\\bin";
  const std::string standIn =
      bin + "\\ffmpeg-" + extract::ffmpegTag(extract::ffmpegResource()).value() + ".exe";
  fs::create_directories(base::ToPath(bin));
  fs::copy_file(base::ToPath(windows_testing::ChildPath()), base::ToPath(standIn));
  ASSERT_LT(fs::file_size(base::ToPath(standIn)), extract::ffmpegResource().size());
  Extend(standIn, extract::ffmpegResource().size());
  if (HasFatalFailure()) return;

  const std::string video = dir.path() + "\\视频 素材\\假期 片段.mp4";
  WriteFile(video, "never read: the stand-in reports a duration of its own");
  auto extractor = extract::newFFmpegExtractor();
  ASSERT_EQ(extractor->path().value(), standIn);
  base::Status st = extractor->Extract(base::Context::Background(), "id", dir.path() + "\\帧 输出",
                                       {video, 160, 90, 24}, nullptr);
  ASSERT_TRUE(st) << st.error().Text();

  // The stand-in's record of each run it made, in order.
  const std::string runs = ReadFile(standIn + ".runs");
  const std::vector<std::string> records = Records(runs);
  struct Case {
    const char* name;
    const char* firstLine;  // "run" and the run's first argument
  } cases[] = {
      {"probe", "run -hide_banner\n"},
      {"sampling run", "run -y\n"},
  };
  ASSERT_EQ(records.size(), std::size(cases)) << runs;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const std::string& record = records[i];
    EXPECT_EQ(record.rfind(cases[i].firstLine, 0), 0u) << record;
    // A hidden start-up window, and a console of its own without a window
    // (CREATE_NO_WINDOW): the child is the one process attached to it. Under
    // Wine, started from no console, a child without that flag has none.
    for (const char* line : {"showwindow-flag=1\n", "showwindow=0\n", "console-window=0\n",
                             "console-processes=1\n", "stdin-empty=1\n"}) {
      EXPECT_THAT(record, ::testing::HasSubstr(line));
    }
  }
}

}  // namespace
