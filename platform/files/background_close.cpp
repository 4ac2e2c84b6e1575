#include "platform/files/background_close.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Closes every descriptor but those in `kept` (ascending).
void CloseAllBut(const std::vector<int>& kept) {
  unsigned from = 0;
  for (int fd : kept) {
    if (static_cast<unsigned>(fd) > from) close_range(from, static_cast<unsigned>(fd) - 1, 0);
    from = static_cast<unsigned>(fd) + 1;
  }
  close_range(from, ~0U, 0);
}

// In the child: a session of its own and nothing else held; once the
// caller has closed its copies (the end of `callerDone` reads as the
// file's end), the last close is this one.
[[noreturn]] void CloseAlone(std::vector<int> kept, int callerDone) {
  setsid();
  if (callerDone >= 0) kept.push_back(callerDone);
  std::sort(kept.begin(), kept.end());
  CloseAllBut(kept);
  char byte;
  while (callerDone >= 0 && (read(callerDone, &byte, 1) > 0 || errno == EINTR)) {
  }
  for (int fd : kept) close(fd);
  _exit(0);
}

}  // namespace

void CloseInBackground(const int* fds, size_t count) {
  std::vector<int> kept;
  for (size_t i = 0; i < count; ++i)
    if (fds[i] >= 0) kept.push_back(fds[i]);
  if (kept.empty()) return;
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  int done[2] = {-1, -1};
  if (pipe2(done, O_CLOEXEC) != 0) done[0] = done[1] = -1;
  // Two forks: the closing process is no child of the caller, which need
  // not reap it.
  pid_t first = fork();
  if (first == 0) {
    if (fork() == 0) CloseAlone(kept, done[0]);
    _exit(0);
  }
  for (int fd : kept) close(fd);
  for (int fd : done)
    if (fd >= 0) close(fd);
  if (first > 0) {
    int status = 0;
    while (waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
  }
}
