#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "base/error.h"

namespace base {

// A cancellation context: a cheap, copyable handle. Cancelling a context
// cancels every context derived from it. Blocking work observes it through
// Token() (a std::stop_callback kills a child process or aborts a transfer)
// or by checking Done()/Err() between steps.
class Context {
 public:
  using CancelFunc = std::function<void()>;

  // A context that is never cancelled.
  static Context Background();

  // A child of this context and the function that cancels it (and only it,
  // with its own children). Calling the function more than once is harmless.
  std::pair<Context, CancelFunc> WithCancel() const;

  bool Done() const;
  // base::Canceled() once cancelled, none before.
  std::optional<Error> Err() const;
  std::stop_token Token() const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace base
