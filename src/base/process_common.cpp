#include "base/process.h"

#include "base/strings.h"

namespace base {

std::optional<Error> ProcessResult::ExitError() const {
  if (exitCode == 0) return std::nullopt;
  if (termSignal != 0) return Error(Sprintf("signal: %d", termSignal));
  return Error(Sprintf("exit status %d", exitCode));
}

namespace {

// The MSVC runtime's rules: backslashes are literal unless they precede a
// quotation mark, where each pair becomes one backslash and an odd one
// escapes the mark.
void AppendQuotedArg(std::string& line, const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) {
    line += arg;
    return;
  }
  line += '"';
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      // Doubled, so the closing quotation mark stays a delimiter.
      line.append(backslashes * 2, '\\');
      break;
    }
    if (arg[i] == '"') {
      line.append(backslashes * 2 + 1, '\\');
      line += '"';
    } else {
      line.append(backslashes, '\\');
      line += arg[i];
    }
  }
  line += '"';
}

}  // namespace

std::string QuoteWindowsCommandLine(const std::string& program,
                                    const std::vector<std::string>& args) {
  // The program's name is split by simpler rules (quotation marks only
  // toggle, backslashes are literal); a Windows path holds no quotation mark,
  // so wrapping it whole is always right.
  std::string line = "\"" + program + "\"";
  for (const std::string& arg : args) {
    line += ' ';
    AppendQuotedArg(line, arg);
  }
  return line;
}

}  // namespace base
