#ifdef _WIN32
#include <windows.h>

#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "base/process.h"
#include "base/win_pipe.h"
#include "base/win_text.h"

namespace base {
namespace {

class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE h = nullptr) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  void Close() {
    if (h_) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_;
};

// How often a start that failed in the new process's own start-up is tried.
constexpr int kStartAttempts = 3;

Error StartError(const Command& cmd, DWORD err) {
  return Error("start " + cmd.program + ": " + win::ErrorText(err));
}

// A job that kills whatever is still in it when its last handle closes: at
// the end of the run, or when this process dies, however it ends. So nothing
// a child started outlives it unnoticed.
HANDLE NewKillOnCloseJob() {
  HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    ::CloseHandle(job);
    return nullptr;
  }
  return job;
}

// The process handle stays open until the run is over, so terminating it
// can never reach another process that got the same identifier; `finished`
// only tells a late cancellation that there is nothing left to stop.
struct ChildState {
  std::mutex mu;
  HANDLE process = nullptr;
  HANDLE job = nullptr;  // none when the child could not be put in it
  bool finished = false;
  bool killed = false;

  void Kill() {
    std::lock_guard<std::mutex> lock(mu);
    if (finished) return;
    // The job takes whatever the child started with it.
    if (job) ::TerminateJobObject(job, 1);
    ::TerminateProcess(process, 1);
    killed = true;
  }
};

}  // namespace

namespace win {

void ReadPipeToEnd(void* pipe, std::string& out) {
  char buf[64 * 1024];
  DWORD n = 0;
  while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr)) out.append(buf, n);
}

}  // namespace win

Result<ProcessResult> RunProcess(const Context& ctx, const Command& cmd) {
  if (ctx.Done()) return Error::Wrap("run " + cmd.program, Canceled());

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE rawRead = nullptr, rawWrite = nullptr;
  if (!::CreatePipe(&rawRead, &rawWrite, &inheritable, 0)) {
    return Error("pipe: " + win::ErrorText(::GetLastError()));
  }
  UniqueHandle readEnd(rawRead), writeEnd(rawWrite);
  ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

  UniqueHandle nulIn(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr));
  UniqueHandle nulOut(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!nulIn || !nulOut) return Error("open NUL: " + win::ErrorText(::GetLastError()));

  // Exactly these three handles reach the child, even while other threads
  // start children of their own with inheritable pipes.
  HANDLE inherited[3] = {nulIn.get(), nulOut.get(), writeEnd.get()};
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listBuf(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuf.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
    return StartError(cmd, ::GetLastError());
  }
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
    DWORD err = ::GetLastError();
    ::DeleteProcThreadAttributeList(list);
    return StartError(cmd, err);
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | cmd.winStartupFlags;
  si.StartupInfo.wShowWindow = cmd.winShowWindow;
  si.StartupInfo.hStdInput = nulIn.get();
  si.StartupInfo.hStdOutput = nulOut.get();
  si.StartupInfo.hStdError = writeEnd.get();
  si.lpAttributeList = list;

  UniqueHandle job(NewKillOnCloseJob());

  // The application name is the full path, so no search path is consulted;
  // the command line carries every argument quoted by the runtime's rules.
  // The child starts suspended, so it cannot start children of its own
  // before it is in the job.
  std::wstring application = win::Widen(cmd.program);
  std::wstring commandLine = win::Widen(QuoteWindowsCommandLine(cmd.program, cmd.args));
  PROCESS_INFORMATION pi{};
  BOOL started = FALSE;
  DWORD startErr = 0;
  // Wine now and then loses a new process in its start-up, before any of
  // its code has run, and reports ERROR_INTERNAL_ERROR (about one start in
  // two thousand with several processes starting at once). Nothing of that
  // child ever ran, so it is started again.
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    started =
        ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                         cmd.winCreationFlags | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED,
                         nullptr, nullptr, &si.StartupInfo, &pi);
    startErr = started ? 0 : ::GetLastError();
    if (started || startErr != ERROR_INTERNAL_ERROR) break;
  }
  ::DeleteProcThreadAttributeList(list);
  // Only the child may hold the write end now, so end of file means it (and
  // anything it handed the pipe to) has finished writing.
  writeEnd.Close();
  nulIn.Close();
  nulOut.Close();
  if (!started) return StartError(cmd, startErr);
  UniqueHandle process(pi.hProcess);
  UniqueHandle thread(pi.hThread);

  ChildState child;
  child.process = process.get();
  // Where jobs cannot nest (before Windows 8, when this process already
  // sits in a job) the child runs outside one and a cancellation stops the
  // child alone.
  if (job && ::AssignProcessToJobObject(job.get(), process.get())) child.job = job.get();

  ProcessResult result;
  std::thread reader;
  try {
    reader = std::thread(
        [&result, pipe = readEnd.get()] { win::ReadPipeToEnd(pipe, result.stderrText); });
  } catch (const std::system_error& e) {
    ::TerminateProcess(process.get(), 1);
    ::WaitForSingleObject(process.get(), INFINITE);
    return Error("start " + cmd.program + ": reader thread: " + e.what());
  }
  ::ResumeThread(thread.get());
  thread.Close();

  {
    std::stop_callback onCancel(ctx.Token(), [&child] { child.Kill(); });
    ::WaitForSingleObject(process.get(), INFINITE);
    // What the child left running in its job goes with it: a helper that a
    // library started on the child's behalf (Wine starts its desktop process
    // so) may hold the pipe for ever, and the run would never see its end.
    if (child.job) ::TerminateJobObject(child.job, 1);
    reader.join();
    std::lock_guard<std::mutex> lock(child.mu);
    child.finished = true;
  }  // the stop callback is gone (or has finished) from here on

  if (child.killed) return Error::Wrap("run " + cmd.program, Canceled());
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) {
    return Error("wait " + cmd.program + ": " + win::ErrorText(::GetLastError()));
  }
  result.exitCode = static_cast<int>(code);
  return result;
}

}  // namespace base
#endif  // _WIN32
