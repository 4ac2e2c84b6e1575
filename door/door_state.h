#pragma once
// The door services' state as a whole: every state variable of door/ back
// to its value at the start of the process, for a process that runs the
// door more than once (the tests and the fuzz targets, over the fake).
void ResetDoorState();
