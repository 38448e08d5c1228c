/*
 * Runs the Python reader script on an archive through a shell pipe, gathers its combined output,
 * and parses it line by line. A three-field "archive" line marks the archive opened; eight-field
 * lines after it become entries. A nonzero exit status clears opened.
 */
#include "zip_reader.h"

#include <cstdio>
#include <sstream>

#include "support/temp_env.h"

namespace zipper_test {
namespace {

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

// Single-quotes a shell word; each embedded quote becomes '\'' (close, escaped quote, reopen), so
// it's becomes 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace

ReadArchive ReadWithPython(const std::string& archive, const std::string& sourceDir) {
  ReadArchive result;
  // 2>&1 sends the script's errors into output for failure messages.
  const std::string command = testing_support::PythonExecutable() + " " + Quote(ZIP_READER_SCRIPT) +
                              " " + Quote(archive) + " " + Quote(sourceDir) + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  // If no process starts, the result stays unopened with empty output.
  if (pipe == nullptr) return result;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) result.output += buf;
  const int status = ::pclose(pipe);

  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    const auto f = SplitTabs(line);
    // Entry lines that come before the archive line are skipped.
    if (f.size() == 3 && f[0] == "archive") {
      result.opened = true;
      result.intact = f[1] == "ok";
      result.commentLength = std::stoul(f[2]);
    } else if (f.size() == 8 && result.opened) {
      ReadEntry e;
      e.name = f[0];
      e.method = std::stoi(f[1]);
      e.size = std::stoll(f[2]);
      e.compressedSize = std::stoll(f[3]);
      // Mode is octal text, so "100640" becomes S_IFREG | 0640.
      e.mode = static_cast<unsigned>(std::stoul(f[4], nullptr, 8));
      e.utcMtime = std::stoll(f[5]);
      e.utf8Flag = f[6] == "1";
      e.sameBytes = f[7] == "1";
      result.entries.push_back(e);
    }
  }
  // A failed exit marks the archive unopened even after an archive line, but keeps any parsed
  // entries.
  if (status != 0) result.opened = false;
  return result;
}

}  // namespace zipper_test
