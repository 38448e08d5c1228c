#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// An immutable error value. Its text is the contract: other code searches it,
// so it is built once and never changes. An error made by Wrap keeps its cause
// reachable, the way a ": %w" message does.
class Error {
 public:
  // Plain error with a text and no cause.
  explicit Error(std::string text);

  // "prefix: <cause text>", keeping the cause.
  static Error Wrap(std::string_view prefix, const Error& cause);

  const std::string& Text() const { return impl_->text; }
  // The wrapped error, when there is one.
  std::optional<Error> Cause() const;

  // True when this error or any error in its cause chain is the same
  // value as `target` (made by the same constructor call, or copies of it).
  bool Is(const Error& target) const;

  bool operator==(const Error& other) const { return impl_ == other.impl_; }

 private:
  struct Impl {
    std::string text;
    std::shared_ptr<const Impl> cause;
  };
  explicit Error(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
};

// The one cancellation error of the process: "context canceled".
const Error& Canceled();

// True when err, or any cause in its chain, is the cancellation. An expired
// time limit is never a cancellation.
bool IsCanceled(const Error& err);
bool IsCanceled(const std::optional<Error>& err);

}  // namespace base
