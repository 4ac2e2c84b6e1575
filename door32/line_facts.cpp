#include "door32/line_facts.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/wire/line_name.h"

namespace {

Door32Fd KindOf(int fd, struct stat& st) {
  if (fstat(fd, &st) != 0) return Door32Fd::NotOpen;
  if (S_ISSOCK(st.st_mode)) {
    // A stream with a peer: a listening or datagram socket is no caller.
    int type = 0;
    socklen_t typeLength = sizeof type;
    sockaddr_storage peer;
    socklen_t peerLength = sizeof peer;
    bool stream = getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 &&
                  type == SOCK_STREAM;
    bool connected =
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
    return stream && connected ? Door32Fd::Socket : Door32Fd::Other;
  }
  return isatty(fd) ? Door32Fd::Terminal : Door32Fd::Other;
}

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

Door32Facts LookAtHost(long long handle) {
  Door32Facts facts;
  struct stat stdinStat, handleStat;
  facts.stdinKind = KindOf(STDIN_FILENO, stdinStat);
  if (handle >= 0 && handle <= kLargestLineFd) {
    facts.handle = KindOf(static_cast<int>(handle), handleStat);
    facts.handleIsStdin = facts.handle != Door32Fd::NotOpen &&
                          facts.stdinKind != Door32Fd::NotOpen &&
                          handleStat.st_dev == stdinStat.st_dev &&
                          handleStat.st_ino == stdinStat.st_ino;
  }
  facts.synchronet = Set("SBBSNODE");
  facts.wwiv = Set("WWIV_INSTANCE");
  return facts;
}
