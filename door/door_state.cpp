/*
 * Puts the door services back to their starting state, one reset call apiece.
 */
#include "door/door_state.h"

#include "door/door_info.h"
#include "door/status_lines.h"
#include "door/sysop_chat.h"
#include "door/time_accounting.h"

void ResetDoorState() {
  ResetDoorInfo();
  ResetStatusLines();
  ResetSysopChat();
  ResetTimeAccounting();
}
