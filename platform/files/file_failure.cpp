#include "platform/files/file_failure.h"

#include <cerrno>
#include <cstring>

namespace {

FileFailure lastFailure;

}  // namespace

FileFailure LastFileFailure() { return lastFailure; }

int FileFailed(int dosError, int err) {
  lastFailure = {dosError, err, nullptr};
  return dosError;
}

int FileFailedBecause(int dosError, const char* reason) {
  lastFailure = {dosError, 0, reason};
  return dosError;
}

std::string FailureReason(int dosError) { return FailureReason(dosError, lastFailure); }

std::string FailureReason(int dosError, const FileFailure& failure) {
  if (failure.dosError == dosError && failure.text != nullptr) return failure.text;
  if (failure.dosError == dosError && failure.err != 0) return std::strerror(failure.err);
  switch (dosError) {
    case kDosReadFault:
      return "the file ends before the record does";
    case kDosWriteFault:
      return "fewer bytes were stored than written";
    case kDosFileNotFound:
    case kDosPathNotFound:
      return std::strerror(ENOENT);
    case kDosTooManyOpenFiles:
      return std::strerror(EMFILE);
    case kDosNotEnoughMemory:
      return std::strerror(ENOMEM);
    default:
      return std::strerror(EACCES);
  }
}

namespace {

int DosErrorOf(int err) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case ENOMEM:
      return kDosNotEnoughMemory;
    case EIO:
      return kDosReadFault;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return kDosWriteFault;
    default:  // EACCES, EPERM, EROFS, EISDIR, ETXTBSY, EEXIST and the rest
      return kDosAccessDenied;
  }
}

}  // namespace

int DosErrorFromErrno(int err) { return FileFailed(DosErrorOf(err), err); }

int RefusePlantedLink() {
  return FileFailedBecause(kDosAccessDenied,
                           "a symbolic link another user may have planted (not followed)");
}
