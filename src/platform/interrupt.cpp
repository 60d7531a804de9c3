#include "platform/interrupt.hpp"

#include <atomic>

#include "platform/interrupt_actions.hpp"

namespace parlora::platform {
namespace {

constexpr int kMaxActions = 8;
// Lock-free, so that a signal handler may read them.
std::atomic<InterruptAction> gActions[kMaxActions] = {};
std::atomic<int> gLive{0};
std::atomic<int> gHeld{0};
static_assert(std::atomic<InterruptAction>::is_always_lock_free);

}  // namespace

namespace detail {

void runInterruptActions() {
  // Only another thread than the one holding them gets here meanwhile: the
  // holding one has them blocked.
  while (gHeld.load() > 0) pauseBriefly();
  for (int i = kMaxActions; i-- > 0;) {
    if (const InterruptAction action = gActions[i].load()) action();
  }
}

}  // namespace detail

// Blocked before they count as held, and counted out before they are
// unblocked: a signal taken on the holding thread never waits for itself.
InterruptsHeld::InterruptsHeld() {
  if (gHeld.load() == 0) detail::holdInterrupts();
  gHeld.fetch_add(1);
}

InterruptsHeld::~InterruptsHeld() {
  if (gHeld.fetch_sub(1) == 1) detail::releaseInterrupts();
}

OnInterrupt::OnInterrupt(InterruptAction action) : slot_(gLive.fetch_add(1)) {
  if (slot_ < kMaxActions) gActions[slot_].store(action);
  if (slot_ == 0) detail::installInterruptHandlers();
}

OnInterrupt::~OnInterrupt() {
  if (slot_ < kMaxActions) gActions[slot_].store(nullptr);
  if (gLive.fetch_sub(1) == 1) detail::restoreInterruptHandlers();
}

}  // namespace parlora::platform
