/*
 * Errors share an immutable Impl. Wrap builds a new text linked to the cause's Impl, and Is,
 * operator== and IsCanceled compare Impl identity.
 */
#include "base/error.h"

namespace base {

Error::Error(std::string text)
    : impl_(std::make_shared<const Impl>(Impl{std::move(text), nullptr})) {}

Error Error::Wrap(std::string_view prefix, const Error& cause) {
  std::string text;
  text.reserve(prefix.size() + 2 + cause.Text().size());
  text.append(prefix).append(": ").append(cause.Text());
  return Error(std::make_shared<const Impl>(Impl{std::move(text), cause.impl_}));
}

std::optional<Error> Error::Cause() const {
  if (!impl_->cause) return std::nullopt;
  return Error(impl_->cause);
}

bool Error::Is(const Error& target) const {
  // Compares addresses, not texts: two errors built separately with the same text never match.
  for (const Impl* p = impl_.get(); p != nullptr; p = p->cause.get()) {
    if (p == target.impl_.get()) return true;
  }
  return false;
}

const Error& Canceled() {
  static const Error canceled("context canceled");
  return canceled;
}

bool IsCanceled(const Error& err) {
  return err.Is(Canceled());
}

bool IsCanceled(const std::optional<Error>& err) {
  return err.has_value() && IsCanceled(*err);
}

}  // namespace base
