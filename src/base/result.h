#pragma once

#include <optional>
#include <utility>
#include <variant>

#include "base/error.h"

namespace base {

// A value or an error, shaped like std::expected so that it can become one
// once every compiler the project uses offers it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error err)
      : v_(std::in_place_index<1>, std::move(err)) {}  // NOLINT(google-explicit-constructor)

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return std::get<0>(v_); }
  const T& operator*() const& { return std::get<0>(v_); }

  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Success or an error.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Error err) : err_(std::move(err)) {}                 // NOLINT(google-explicit-constructor)
  Status(std::optional<Error> err) : err_(std::move(err)) {}  // NOLINT(google-explicit-constructor)

  static Status Ok() { return Status(); }

  bool has_value() const { return !err_.has_value(); }
  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *err_; }
  // The error as an optional, for code that passes "an error, possibly none".
  const std::optional<Error>& err() const { return err_; }

 private:
  std::optional<Error> err_;
};

}  // namespace base
