#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/result.h"

namespace base {

// One child process to run: a program named by its full path (no search path
// is consulted, no shell is involved) and its arguments, each passed as one
// argument.
struct Command {
  std::string program;            // UTF-8 path of the executable
  std::vector<std::string> args;  // the arguments after the program's name

  // Windows start-up information, added to what the runner sets itself
  // (STARTUPINFO.dwFlags, STARTUPINFO.wShowWindow, CreateProcessW's creation
  // flags). Ignored on other platforms.
  std::uint32_t winStartupFlags = 0;
  std::uint16_t winShowWindow = 0;
  std::uint32_t winCreationFlags = 0;
};

// How a child ended, with everything it wrote on standard error.
struct ProcessResult {
  int exitCode = -1;   // the exit status; -1 when a signal ended the child
                       // (Windows: the exit code, NTSTATUS values negative)
  int termSignal = 0;  // the signal that ended the child (POSIX), else 0
  std::string stderrText;

  bool Success() const { return exitCode == 0; }
  // None on success; otherwise "exit status N" or "signal: N".
  std::optional<Error> ExitError() const;
};

// Runs the command to its end. The child inherits the environment and the
// working folder; its standard input and output are the null device and its
// standard error is read whole while it runs, so a chatty child never blocks.
// When ctx is cancelled the child (with anything it started in its own
// process group; on Windows, in its job) is killed at once; the call then
// returns an error wrapping base::Canceled(). The child is always waited for
// before the call returns; on Windows whatever it left running in its job is
// ended with it.
// An error is also returned when the program cannot be started; a child that
// ran and failed is a ProcessResult with a non-zero exit code.
Result<ProcessResult> RunProcess(const Context& ctx, const Command& cmd);

// The Windows command line for program and args, quoted so that the MSVC
// runtime and CommandLineToArgvW split it back into exactly these texts.
// Pure text work, available on every platform.
std::string QuoteWindowsCommandLine(const std::string& program,
                                    const std::vector<std::string>& args);

}  // namespace base
