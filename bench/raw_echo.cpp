// The echo reference: opens the pseudo-terminal slave named by argument 1
// in raw mode, says 'R' when ready, then writes back every byte it reads.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDWR | O_NOCTTY);
  if (fd < 0) return 1;
  termios t;
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  tcsetattr(fd, TCSANOW, &t);
  if (write(fd, "R", 1) != 1) return 1;
  char bytes[256];
  for (;;) {
    ssize_t n = read(fd, bytes, sizeof bytes);
    if (n <= 0) return 0;
    if (write(fd, bytes, static_cast<size_t>(n)) != n) return 1;
  }
}
