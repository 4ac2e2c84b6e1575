#include "platform/files/descriptor_facts.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A stream with a peer: a listening or datagram socket is no caller's.
bool ConnectedStream(int fd) {
  int type = 0;
  socklen_t typeLength = sizeof type;
  sockaddr_storage peer;
  socklen_t peerLength = sizeof peer;
  bool stream = getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 &&
                type == SOCK_STREAM;
  bool connected = getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
  return stream && connected;
}

}  // namespace

DescriptorFacts LookAtDescriptor(int fd) {
  DescriptorFacts facts;
  struct stat st;
  if (fstat(fd, &st) != 0) return facts;
  facts.open = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.socket = S_ISSOCK(st.st_mode);
  facts.file = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  if (facts.socket) facts.connectedStream = ConnectedStream(fd);
  return facts;
}

bool IsTerminal(int fd) { return isatty(fd); }
