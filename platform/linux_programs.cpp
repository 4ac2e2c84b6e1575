// Programs the sysop runs: the host program named by a DOS path, with the
// command tail split at blanks, on the local console; the door waits.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/dos_files.h"
#include "platform/linux_internal.h"
#include "platform/platform.h"

namespace {

uint16_t DosErrorOfExec(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return kDosFileNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
      return kDosNotEnoughMemory;
    case ENOEXEC:
    case ELIBBAD:
      return kDosBadFormat;
    default:
      return kDosAccessDenied;
  }
}

// Quotes are ordinary characters here: the tail /p "a b" gives three words, /p, "a and b". Runs of
// blanks give no empty words.
std::vector<std::string> SplitTail(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Runs `argv` and waits; gives the errno of a failed exec, or 0.
int StartAndWait(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The pointers borrow the strings in `args`, which must stay unchanged until the exec.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int report[2];
  // Close-on-exec is what reports success: the exec closes the child's write end, the parent's
  // read gives 0 bytes, and the result is 0. A failed exec sends its errno through instead.
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  pid_t pid = fork();
  if (pid < 0) {
    int err = errno;
    close(report[0]);
    close(report[1]);
    return err;
  }
  if (pid == 0) {
    execv(argv[0], argv.data());
    int err = errno;
    ssize_t ignored = write(report[1], &err, sizeof err);
    (void)ignored;
    // Not exit, which would run the door's exit hooks and flush its copied stdio buffers in the
    // child.
    _exit(127);
  }
  // Must come before the read: while the parent holds a write end of its own, the pipe never comes
  // to its end.
  close(report[1]);
  int execError = 0;
  ssize_t got;
  do got = read(report[0], &execError, sizeof execError);
  while (got < 0 && errno == EINTR);
  close(report[0]);
  int status;
  // Reaps the child, also after a failed exec. Its exit status is not passed on, so a program that
  // ran and failed still counts as started.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return got == sizeof execError ? execError : 0;
}

}  // namespace

uint16_t RunProgram(std::string_view path, std::string_view tail) {
  if (path.empty()) return kDosFileNotFound;
  std::string hostPath;
  bool exists = false;
  if (ResolveDosName(path, hostPath, exists) != kDosOk || !exists)
    return kDosFileNotFound;

  std::vector<std::string> args = {hostPath};
  for (std::string& w : SplitTail(tail)) args.push_back(w);

  LineFlushOutput();
  ConsoleReleaseTerminal();
  int err = StartAndWait(args);
  // Reached after a failed start too, so the console is retaken either way.
  ConsoleRetakeTerminal();
  return err == 0 ? kDosOk : DosErrorOfExec(err);
}
