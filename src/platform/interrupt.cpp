#include "platform/interrupt.hpp"

#include <atomic>

#include "platform/interrupt_actions.hpp"

namespace parlora::platform {
namespace {

constexpr int kMaxActions = 8;
// Lock-free, so that a signal handler may read them.
std::atomic<InterruptAction> gActions[kMaxActions] = {};
std::atomic<int> gLive{0};
static_assert(std::atomic<InterruptAction>::is_always_lock_free);

}  // namespace

namespace detail {

void runInterruptActions() {
  for (int i = kMaxActions; i-- > 0;) {
    if (const InterruptAction action = gActions[i].load()) action();
  }
}

}  // namespace detail

OnInterrupt::OnInterrupt(InterruptAction action) : slot_(gLive.fetch_add(1)) {
  if (slot_ < kMaxActions) gActions[slot_].store(action);
  if (slot_ == 0) detail::installInterruptHandlers();
}

OnInterrupt::~OnInterrupt() {
  if (slot_ < kMaxActions) gActions[slot_].store(nullptr);
  if (gLive.fetch_sub(1) == 1) detail::restoreInterruptHandlers();
}

}  // namespace parlora::platform
