// dialroll: a door that lets the caller add a board to the shared list and
// rebuilds the BBS's two logoff screens from it.
#include "adder/main_flow.h"
#include "door/time_accounting.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  PlatformStart();
  MarkStartTime();
  RunAdder(argc, argv);
}
