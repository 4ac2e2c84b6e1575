#include "door32/drop_file.h"

#include "platform/files/descriptors.h"
#include "platform/files/plain_open.h"

bool ReadDropFile(const char* path, std::string& text, HostFailure& failure) {
  // Looked at before it is opened, so no device is opened at all, and on
  // the descriptor once open; a link another user may have planted is not
  // followed (the drop file may lie in a home that user may write).
  int fd = -1;
  if (!OpenRegularToRead(path, fd, failure)) return false;
  bool ok = true;
  text.clear();
  char buffer[8192];
  while (ok) {
    StreamRead n;
    if (!ReadSome(fd, buffer, sizeof buffer, n, failure)) {
      failure.why = "cannot be read: " + failure.why;
      ok = false;
    } else if (n.ended) {
      break;
    } else if (text.size() + n.got > kDropFileLimit) {
      failure.why = "is longer than 64 KiB";
      ok = false;
    } else {
      text.append(buffer, n.got);
    }
  }
  CloseDescriptor(fd);
  return ok;
}
