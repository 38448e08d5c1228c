/*
 * A process-wide logger: each record gets a local-time prefix with microseconds, and one mutex
 * guards both the output pointer and the writes.
 */
#include "base/log.h"

#include <chrono>
#include <cstdarg>
#include <ctime>
#include <mutex>
#include <string>

#include "base/local_time.h"
#include "base/strings.h"

namespace base::log {
namespace {

// Function-local statics are built on first use, so logging works even during other files' static
// initialisation.
std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}

std::FILE*& Out() {
  static std::FILE* out = nullptr;  // nullptr means standard error
  return out;
}

}  // namespace

std::string FormatPrefix(long long unixMicros) {
  std::time_t secs = static_cast<std::time_t>(unixMicros / 1000000);
  long long micros = unixMicros % 1000000;
  // Division truncates toward zero, so -1 µs gives secs 0 and micros -1. This step corrects that
  // to second -1 and 999999.
  if (micros < 0) {
    micros += 1000000;
    secs -= 1;
  }
  const std::tm tm = LocalTime(secs).value_or(std::tm{});
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d.%06lld ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
  return buf;
}

void Write(std::string_view message) {
  auto now = std::chrono::system_clock::now();
  long long micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  std::string record = FormatPrefix(micros);
  record.append(message);
  // The prefix is never empty, so back() is safe. A message that already ends in a newline gets no
  // second one.
  if (record.back() != '\n') record.push_back('\n');

  std::lock_guard lock(Mu());
  std::FILE* out = Out() ? Out() : stderr;
  std::fwrite(record.data(), 1, record.size(), out);
  // Flushed after every record, so each one reaches the file before the lock is released.
  std::fflush(out);
}

void Printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string text = base::VSprintf(format, ap);
  va_end(ap);
  Write(text);
}

void SetOutput(std::FILE* file) {
  std::lock_guard lock(Mu());
  Out() = file;
}

}  // namespace base::log
