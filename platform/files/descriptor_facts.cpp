/*
 * Describes a descriptor by asking the kernel in narrowing steps: fstat for its kind and identity,
 * then the socket type, then the peer. Each socket question is asked only when the step before it
 * held, so a regular file never reaches getsockopt or getpeername.
 */
#include "platform/files/descriptor_facts.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool StreamSocket(int fd) {
  int type = 0;
  socklen_t typeLength = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLength) == 0 && type == SOCK_STREAM;
}

// A stream with a peer: a listening socket is no caller's.
bool HasPeer(int fd) {
  sockaddr_storage peer;
  socklen_t peerLength = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0;
}

}  // namespace

DescriptorFacts LookAtDescriptor(int fd) {
  DescriptorFacts facts;
  struct stat st;
  // A descriptor that is not open ends here, with the other fields at their defaults.
  if (fstat(fd, &st) != 0) {
    facts.why = std::strerror(errno);
    return facts;
  }
  facts.open = true;
  facts.regular = S_ISREG(st.st_mode);
  facts.socket = S_ISSOCK(st.st_mode);
  facts.file = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  facts.stream = facts.socket && StreamSocket(fd);
  facts.connectedStream = facts.stream && HasPeer(fd);
  return facts;
}

bool IsTerminal(int fd) { return isatty(fd); }
