#pragma once
// The door's state as a whole: the main flow's state variables and the door
// services' (door/door_state.h) back to their values at the start of the
// process, for a process that runs the door more than once (the tests and
// the fuzz targets, over the fake).
void ResetAdderState();
