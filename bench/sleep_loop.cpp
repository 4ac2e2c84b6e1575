// The idle reference: a process that wakes four times a second.
#include <time.h>

int main() {
  const timespec quarter = {0, 250 * 1000 * 1000};
  for (;;) nanosleep(&quarter, nullptr);
}
