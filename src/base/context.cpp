/*
 * Each context shares one State. A child holds its parent's state and listens on the parent's stop
 * source, so a stop spreads down the tree but never up.
 */
#include "base/context.h"

namespace base {

struct Context::State {
  std::stop_source source;
  // Keeps the parent's state alive and forwards its cancellation to us.
  std::shared_ptr<State> parent;
  std::optional<std::stop_callback<std::function<void()>>> link;
};

Context Context::Background() {
  static const std::shared_ptr<State> background = [] {
    auto s = std::make_shared<State>();
    // A source with no stop state: stop_possible and stop_requested are always false, so children
    // add no link to it.
    s->source = std::stop_source(std::nostopstate);
    return s;
  }();
  return Context(background);
}

std::pair<Context, Context::CancelFunc> Context::WithCancel() const {
  auto child = std::make_shared<State>();
  child->parent = state_;
  if (state_->source.stop_possible()) {
    std::weak_ptr<State> weak = child;
    // Only a weak pointer is held, so the parent does not keep the child alive. If the parent has
    // already stopped, the callback runs at once and the child starts cancelled.
    child->link.emplace(state_->source.get_token(), std::function<void()>([weak] {
                          if (auto c = weak.lock()) c->source.request_stop();
                        }));
  }
  std::weak_ptr<State> weak = child;
  CancelFunc cancel = [weak] {
    if (auto c = weak.lock()) c->source.request_stop();
  };
  return {Context(child), std::move(cancel)};
}

bool Context::Done() const {
  return state_->source.stop_requested();
}

std::optional<Error> Context::Err() const {
  if (Done()) return Canceled();
  return std::nullopt;
}

std::stop_token Context::Token() const {
  return state_->source.get_token();
}

}  // namespace base
