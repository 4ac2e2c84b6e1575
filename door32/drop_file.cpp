#include "door32/drop_file.h"

#include "platform/files/descriptor_facts.h"
#include "platform/files/descriptors.h"
#include "platform/files/file_owner.h"
#include "platform/files/plain_open.h"
#include "platform/files/read_some.h"

namespace {

bool Regular(bool regular, std::string& why) {
  if (regular) return true;
  why = "is not a regular file";
  return false;
}

}  // namespace

bool ReadDropFile(const char* path, std::string& text, std::string& why) {
  // Looked at before it is opened, so no device is opened at all; looked
  // at again once open, in case it was swapped meanwhile.
  PathFacts named = LookAt(path);
  if (!named.found) {
    why = named.failure.why;
    return false;
  }
  if (!Regular(named.regular, why)) return false;
  int fd = -1;
  if (!OpenToReadAtOnce(path, fd, why)) return false;
  DescriptorFacts opened = LookAtDescriptor(fd);
  bool ok = opened.open && Regular(opened.regular, why);
  text.clear();
  char buffer[8192];
  while (ok) {
    StreamRead n;
    std::string failure;
    if (!ReadSome(fd, buffer, sizeof buffer, n, failure)) {
      why = "cannot be read: " + failure;
      ok = false;
    } else if (n.ended) {
      break;
    } else if (text.size() + n.got > kDropFileLimit) {
      why = "is longer than 64 KiB";
      ok = false;
    } else {
      text.append(buffer, n.got);
    }
  }
  CloseDescriptor(fd);
  return ok;
}
