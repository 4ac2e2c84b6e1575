// The output reference: writes the bytes of the file named by argument 1 to
// standard output in 4 KiB writes, then waits to be stopped.
#include <fcntl.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int fd = open(argv[1], O_RDONLY);
  if (fd < 0) return 1;
  std::string bytes;
  char chunk[65536];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) bytes.append(chunk, n);
  close(fd);
  constexpr size_t kWriteSize = 4096;
  for (size_t at = 0; at < bytes.size(); at += kWriteSize) {
    size_t n = bytes.size() - at < kWriteSize ? bytes.size() - at : kWriteSize;
    if (write(STDOUT_FILENO, bytes.data() + at, n) < 0) return 1;
  }
  pause();
}
