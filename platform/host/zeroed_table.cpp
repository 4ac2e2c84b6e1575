#include "platform/host/zeroed_table.h"

#include <sys/mman.h>

bool OpenZeroedTable(ZeroedTable& t, size_t count) {
  CloseZeroedTable(t);
  size_t bytes = count * sizeof(uint64_t);
  // mmap(MAP_ANONYMOUS) gives zeroed pages without writing them first;
  // madvise(MADV_HUGEPAGE) asks for transparent huge pages (only advice:
  // the table works the same without them).
  void* at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) return false;
  madvise(at, bytes, MADV_HUGEPAGE);
  t.words = static_cast<uint64_t*>(at);
  t.count = count;
  return true;
}

void CloseZeroedTable(ZeroedTable& t) {
  if (t.words != nullptr) munmap(t.words, t.count * sizeof(uint64_t));
  t = ZeroedTable{};
}
