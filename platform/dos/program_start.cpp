/*
 * Splits a command tail into words and translates the errno of a refused program start into a DOS
 * error code. The two functions are independent and keep no state.
 */
#include "platform/dos/program_start.h"

#include <cerrno>

#include "platform/dos/dos_errors.h"

void SplitCommandTail(std::string_view tail, std::vector<std::string>& words) {
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  // A tail that does not end in a blank leaves its last word here: `/a  /b` pushes `/a` in the
  // loop and `/b` now.
  if (!word.empty()) words.push_back(word);
}

uint16_t DosErrorOfProgramStart(int err) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosFileNotFound;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
    case ENOSPC:
      return kDosNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD:
      return kDosBadFormat;
    default:  // EACCES, EPERM, EISDIR, ETXTBSY and whatever else refuses it
      return kDosAccessDenied;
  }
}
