#pragma once
// Plain operations on an open descriptor that is no DOS file (a socket, a
// terminal, a pipe, a line or a lock file): which file it is (fstat,
// lstat), what it is (fstat, getsockopt(SO_TYPE), getpeername, isatty),
// close, dup and F_SETFD, read, write, and the process's own record locks
// on it (fcntl F_SETLK / F_GETLK).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/host_failure.h"

// Which file: the same device and inode, however many names or numbers
// reach it. Two names of one file, or a descriptor and a name of it, give
// the same identity.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file at `path` itself (lstat: a symbolic link is not followed);
// false when it can't be looked at.
bool IdentityAt(const std::string& path, FileIdentity& identity, HostFailure& failure);
// True when descriptors `a` and `b` are the same file (fstat of both; socat
// and inetd give a program its connection as stdin and stdout, which fd:3
// may name once more).
bool SameFile(int a, int b);
// True when they are the same file, or the same terminal device (st_rdev)
// however each was opened.
bool SameFileOrTerminal(int a, int b);

// What an open descriptor is (fstat): a regular file or a socket, whether
// a caller could be on it, and which file it is.
struct DescriptorFacts {
  bool open = false;      // the descriptor is open; only `why` is set otherwise
  std::string why;        // not open: the system's words
  bool regular = false;   // a regular file
  bool socket = false;
  bool stream = false;           // a socket of the stream type (SO_TYPE)
  bool connectedStream = false;  // a socket: a stream with a peer (getpeername)
  FileIdentity file;
};
DescriptorFacts LookAtDescriptor(int fd);
// True when `fd` is a terminal (isatty).
bool IsTerminal(int fd);

// Closes `fd` (close); what the close says is not asked for.
void CloseDescriptor(int fd);
// A second descriptor of the same open file, open across exec whatever
// the first one is (dup). False with the system's words in `failure`.
bool DuplicateDescriptor(int fd, int& copy, HostFailure& failure);
// Keeps `fd` open in the program this process execs (a bare
// fcntl(F_SETFD, 0) that clears FD_CLOEXEC: safe between fork and exec).
void KeepOpenAcrossExec(int fd);

// What one read gave.
struct StreamRead {
  size_t got = 0;      // the bytes read
  bool ended = false;  // the end of the input: nothing more will come
};
// Reads (read) up to `size` bytes of what a socket, a terminal, a pipe or
// a file holds now. True with the bytes in `read.got`; none when a signal
// came first (EINTR) or a non-blocking descriptor has none now (EAGAIN),
// or at the end of the input (`read.ended`). False with the system's words
// in `failure` when the read fails.
bool ReadSome(int fd, void* bytes, size_t size, StreamRead& read, HostFailure& failure);

// Writes all `n` bytes to `fd`, going on after short writes and interrupted
// ones (EINTR); false when a write fails or takes nothing.
bool WriteAll(int fd, const void* bytes, size_t n);
// The same for a file of the home opened without waiting (O_NONBLOCK): a
// named pipe or a device that takes nothing (EAGAIN) is waited for
// (poll(POLLOUT)) at most kStallLimitMs at a time, and kPipeWaitBudgetMs in
// all over the life of the process, so that a door or tool holding the
// nodes' lock (30 s) never waits longer than that; then false with errno
// ETIMEDOUT.
constexpr int kStallLimitMs = 5000;
constexpr int kPipeWaitBudgetMs = 25000;
bool WriteAllToFile(int fd, const void* bytes, size_t n);

// Record locks on a whole file that belong to the process (POSIX locks,
// fcntl F_SETLK / F_GETLK): a lock survives exec, a child never inherits
// it, and it ends with the process, however that ends. Unlike the DOS file
// layer's lock (F_OFD_SETLK), closing any descriptor of the file in this
// process ends it too.
//
// Tries once, without waiting (F_SETLK), to lock the file open as `fd` for
// writing. True with `taken` false when another process holds a lock on it
// (EAGAIN or EACCES); false with the system's words in `failure` when the
// lock can't be tried.
bool TakeProcessLock(int fd, bool& taken, HostFailure& failure);
// Whether another process holds a lock on the file that would keep this
// one from taking it (F_GETLK; `fd` may be open for reading only).
bool ProcessLockFree(int fd, bool& free, HostFailure& failure);
