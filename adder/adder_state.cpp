/*
 * Returns the process to its starting state by four module resets in turn.
 */
#include "adder/adder_state.h"

#include "adder/error_stop.h"
#include "adder/main_flow.h"
#include "adder/screen_pass.h"
#include "door/door_state.h"

void ResetAdderState() {
  ResetDoorState();
  ResetMainFlow();
  ResetScreenPass();
  ResetErrorStop();
}
