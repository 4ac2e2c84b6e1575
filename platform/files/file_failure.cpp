/*
 * Maps an errno to a DOS error number while keeping the errno beside it, and later turns that pair
 * into words or a HostFailure. When a reason is told, the failure's own text comes first, then its
 * errno, then its number.
 */
#include "platform/files/file_failure.h"

#include <cerrno>
#include <cstring>

FileFailure FileFailed(int dosError, int err) { return {dosError, err, nullptr}; }

FileFailure FileFailedBecause(int dosError, const char* reason) { return {dosError, 0, reason}; }

std::string FailureReason(const FileFailure& failure) {
  if (failure.text != nullptr) return failure.text;
  if (failure.err != 0) return std::strerror(failure.err);
  // Reached with a bare number, such as the kDosAccessDenied WalkOpen returns when `w.dir` is
  // negative; that one ends in the default.
  switch (failure.dosError) {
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

HostFailure HostFailureOfFile(const FileFailure& failure) {
  HostFailure host = HostFailureOf(failure.err != 0 ? failure.err : EACCES);
  // Only the words change; the rest stays as built from the errno, or from EACCES for
  // RefusePlantedLink, whose `err` is 0.
  if (failure.text != nullptr) host.why = failure.text;
  return host;
}

namespace {

int DosErrorOf(int err) {
  switch (err) {
    // ENOENT can't tell which part is missing, so the walk itself picks kDosPathNotFound for a
    // directory part.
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

FileFailure DosErrorFromErrno(int err) { return FileFailed(DosErrorOf(err), err); }

FileFailure RefusePlantedLink() {
  return FileFailedBecause(kDosAccessDenied,
                           "a symbolic link another user may have planted (not followed)");
}
