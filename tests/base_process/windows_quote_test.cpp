/*
 * Checks QuoteWindowsCommandLine against fixed outputs and against a splitter that follows the
 * Windows rules, so each argument must come back unchanged after quoting and then splitting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/process.h"

namespace {

// CommandLineToArgvW's rules for the arguments after the program's name:
// 2n backslashes before a quotation mark give n and toggle quoting, 2n+1 give
// n and a literal mark; other backslashes are literal.
std::vector<std::string> SplitLikeWindows(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // The program's name: quotation marks only toggle.
  std::string program;
  bool quoted = false;
  // The program's name ends at the first space or tab outside quotation marks, and any backslashes
  // in it are kept as written.
  for (; i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t')); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else {
      program += line[i];
    }
  }
  out.push_back(program);
  for (;;) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      // Backslashes are counted first because their meaning depends on what follows: three
      // backslashes and then a mark, for example, give one backslash and a literal mark.
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') {
        ++slashes;
        ++i;
      }
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';  // "" inside quotes is a literal mark
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        // When no mark follows, every counted backslash is literal; the next character is taken
        // only if it does not end the argument.
        arg.append(slashes, '\\');
        if (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) arg += line[i++];
      }
    }
    // An argument is pushed even when it is empty, so a bare "" in the line becomes an empty
    // argument.
    out.push_back(arg);
  }
  return out;
}

TEST(QuoteWindowsCommandLine, KnownForms) {
  EXPECT_EQ(base::QuoteWindowsCommandLine("C:\\bin\\ffmpeg.exe", {"-i", "a b.mp4"}),
            "\"C:\\bin\\ffmpeg.exe\" -i \"a b.mp4\"");
  // An empty argument is written as "" because it would otherwise disappear in the split.
  EXPECT_EQ(base::QuoteWindowsCommandLine("p", {""}), "\"p\" \"\"");
  EXPECT_EQ(base::QuoteWindowsCommandLine("p", {"C:\\dir with space\\"}),
            "\"p\" \"C:\\dir with space\\\\\"");
  EXPECT_EQ(base::QuoteWindowsCommandLine("p", {"say \"hi\""}), "\"p\" \"say \\\"hi\\\"\"");
  // An argument with no space, tab or mark stays unquoted, backslashes and all, while the program
  // is quoted in every case here.
  EXPECT_EQ(base::QuoteWindowsCommandLine("p", {"C:\\plain\\path"}), "\"p\" C:\\plain\\path");
}

TEST(QuoteWindowsCommandLine, EveryArgumentSplitsBackUnchanged) {
  const std::string program =
      "C:\\Users\\李 雷\\AppData\\Local\\morvalen\\bin\\ffmpeg-0123abcd.exe";
  const std::vector<std::string> args = {
      "-y",
      "",
      "C:\\视频\\假期 2024.mp4",
      "scale=w='min(1280,iw)':h='min(1280,ih)':force_original_aspect_ratio=decrease",
      "ends with backslash\\",
      "\\\\server\\share\\x.mp4",
      "quote\"in the middle",
      "\"",
      "\\\"",
      "\\\\\"",
      "tab\there",
      "new\nline",
      "trailing\\\\",
      "a\\\\b c",
  };
  std::vector<std::string> want = {program};
  want.insert(want.end(), args.begin(), args.end());
  EXPECT_EQ(SplitLikeWindows(base::QuoteWindowsCommandLine(program, args)), want);
}

}  // namespace
