/*
 * Turns the idle step read at each poll into nothing, a bell or the end of the call; the minutes
 * told to the caller and to the sysop's log are the same text.
 */
#include "door/idle_limit.h"

#include <string>

#include "door/caller_io.h"
#include "platform/platform.h"

namespace {

// A bell alone moves nothing on the caller's screen.
void RingBell() { SendText(MakeCounted("\a")); }

[[noreturn]] void EndSilentCall() {
  std::string minutes = std::to_string(IdleLimitMinutes());
  SendLineEnd();
  SendText(MakeCounted("\x1b[0m\x1b[40m\x1b[31mNO KEY PRESSED FOR " + minutes +
                       " MINUTES, CALL ENDED"));
  SendLineEnd();
  EndAsOnLostCarrier("no key pressed for " + minutes +
                     " minutes (DIALROLL_IDLE_MINUTES): the call ended");
}

}  // namespace

void ServeIdleLimit() {
  switch (IdleLimitStep()) {
    case IdleStep::Bell:
      RingBell();
      break;
    case IdleStep::End:
      // Needs no break: EndSilentCall is noreturn.
      EndSilentCall();
    case IdleStep::None:
      break;
  }
}
