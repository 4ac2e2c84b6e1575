/*
 * Sets the process's signal actions and mask. HoldEndingSignals saves the old mask in a shared
 * variable that ReleaseEndingSignals restores, so the hold must come first.
 */
#include "platform/host/tool_signals.h"

#include <csignal>
#include <initializer_list>

namespace {

// A second hold would overwrite this with the mask that already blocks.
sigset_t beforeHolding;

}  // namespace

void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

void IgnoreFileSizeLimit() { signal(SIGXFSZ, SIG_IGN); }

void HoldEndingSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &beforeHolding);
}

void ReleaseEndingSignals() { sigprocmask(SIG_SETMASK, &beforeHolding, nullptr); }
