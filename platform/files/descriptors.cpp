#include "platform/files/descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void CloseDescriptor(int fd) { close(fd); }

bool DuplicateDescriptor(int fd, int& copy, HostFailure& failure) {
  copy = dup(fd);
  if (copy >= 0) return true;
  failure = HostFailureOf(errno);
  return false;
}

void KeepOpenAcrossExec(int fd) { fcntl(fd, F_SETFD, 0); }
