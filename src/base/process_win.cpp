#ifdef _WIN32
#include <windows.h>

#include <mutex>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "base/process.h"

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

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string SystemText(DWORD err) {
  return std::system_category().message(static_cast<int>(err));
}

// The process handle stays open for the whole run, so terminating it can
// never reach another process; `exited` only tells a late cancellation that
// there is nothing left to stop.
struct ChildState {
  std::mutex mu;
  HANDLE process = nullptr;
  bool exited = false;
  bool killed = false;

  void Kill() {
    std::lock_guard<std::mutex> lock(mu);
    if (exited) return;
    ::TerminateProcess(process, 1);
    killed = true;
  }
};

}  // namespace

Result<ProcessResult> RunProcess(const Context& ctx, const Command& cmd) {
  if (ctx.Done()) return Error::Wrap("run " + cmd.program, Canceled());

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE rawRead = nullptr, rawWrite = nullptr;
  if (!::CreatePipe(&rawRead, &rawWrite, &inheritable, 0)) {
    return Error("pipe: " + SystemText(::GetLastError()));
  }
  UniqueHandle readEnd(rawRead), writeEnd(rawWrite);
  ::SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

  UniqueHandle nulIn(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inheritable, OPEN_EXISTING, 0, nullptr));
  UniqueHandle nulOut(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!nulIn || !nulOut) return Error("open NUL: " + SystemText(::GetLastError()));

  // Exactly these three handles reach the child, even while other threads
  // start children of their own with inheritable pipes.
  HANDLE inherited[3] = {nulIn.get(), nulOut.get(), writeEnd.get()};
  SIZE_T listSize = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
  std::vector<unsigned char> listBuf(listSize);
  auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuf.data());
  if (!::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
    return Error("start " + cmd.program + ": " + SystemText(::GetLastError()));
  }
  if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                   sizeof inherited, nullptr, nullptr)) {
    DWORD err = ::GetLastError();
    ::DeleteProcThreadAttributeList(list);
    return Error("start " + cmd.program + ": " + SystemText(err));
  }

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES | cmd.winStartupFlags;
  si.StartupInfo.wShowWindow = cmd.winShowWindow;
  si.StartupInfo.hStdInput = nulIn.get();
  si.StartupInfo.hStdOutput = nulOut.get();
  si.StartupInfo.hStdError = writeEnd.get();
  si.lpAttributeList = list;

  // The application name is the full path, so no search path is consulted;
  // the command line carries every argument quoted by the runtime's rules.
  std::wstring application = Widen(cmd.program);
  std::wstring commandLine = Widen(QuoteWindowsCommandLine(cmd.program, cmd.args));
  PROCESS_INFORMATION pi{};
  BOOL started = ::CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                  cmd.winCreationFlags | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                  nullptr, &si.StartupInfo, &pi);
  DWORD startErr = ::GetLastError();
  ::DeleteProcThreadAttributeList(list);
  // Only the child may hold the write end now, so end of file means it has
  // finished writing.
  writeEnd.Close();
  nulIn.Close();
  nulOut.Close();
  if (!started) return Error("start " + cmd.program + ": " + SystemText(startErr));
  ::CloseHandle(pi.hThread);
  UniqueHandle process(pi.hProcess);

  ChildState child;
  child.process = process.get();
  ProcessResult result;
  {
    std::stop_callback onCancel(ctx.Token(), [&child] { child.Kill(); });
    char buf[64 * 1024];
    DWORD n = 0;
    while (::ReadFile(readEnd.get(), buf, sizeof buf, &n, nullptr) && n > 0) {
      result.stderrText.append(buf, n);
    }
    ::WaitForSingleObject(process.get(), INFINITE);
    std::lock_guard<std::mutex> lock(child.mu);
    child.exited = true;
  }

  if (child.killed) return Error::Wrap("run " + cmd.program, Canceled());
  DWORD code = 0;
  if (!::GetExitCodeProcess(process.get(), &code)) {
    return Error("wait " + cmd.program + ": " + SystemText(::GetLastError()));
  }
  result.exitCode = static_cast<int>(code);
  return result;
}

}  // namespace base
#endif  // _WIN32
