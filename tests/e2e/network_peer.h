#pragma once
// The other side of a network line in the end-to-end tests: a listening
// socket (the BBS that bridges its caller to the door, or the port a
// caller reaches), and Debian's telnet client on a pseudo-terminal as the
// caller, whose screen is what the pseudo-terminal shows.
#include <sys/types.h>

#include <string>

struct Listener {
  int fd = -1;
  int port = 0;       // TCP: the port it was given
  std::string path;   // Unix: the socket file
};

// Listens on 127.0.0.1 (or ::1 with `ipv6`) on a free port; -1 fd on failure.
Listener ListenTcp(bool ipv6 = false, int backlog = 16);
Listener ListenUnix(const std::string& path, int backlog = 16);
// Accepts one connection within `ms`; -1 when none came.
int AcceptWithin(Listener& l, int ms = 10000);
void CloseListener(Listener& l);
// A TCP port nothing listens on (bound a moment ago, then closed).
int RefusedPort();
// Connects to 127.0.0.1:`port` or to the Unix socket `path`. A blocking
// connect gives -1 on failure; a non-blocking one keeps the socket even
// while its connection is still pending (to fill a listener's queue).
int ConnectTcp(int port, bool nonBlocking = false);
int ConnectUnix(const std::string& path, bool nonBlocking = false);

// A connected pair of Unix stream sockets (socketpair(2), SOCK_CLOEXEC):
// the door's end and its peer's, as a host hands a caller's connection on.
struct SocketPair {
  int door = -1, peer = -1;
};
SocketPair Sockets();

// Reads what `fd` has until `text` is among `seen`, or `ms` pass.
bool ReadUntil(int fd, std::string& seen, const std::string& text, int ms = 10000);
// Collects what `fd` has for `ms`, or until its end.
void Collect(int fd, std::string& seen, int ms);
void WriteAllTo(int fd, const std::string& bytes);

struct TelnetClient {
  pid_t pid = -1;
  int terminal = -1;   // the master side of the client's pseudo-terminal
  std::string screen;  // all the client has shown so far
};

// Starts `telnet 127.0.0.1 PORT` on a pseudo-terminal of 80 x 25.
TelnetClient StartTelnet(int port);
// Starts telnet again, `pauseMs` after each client that was not shown
// `prompt` within 3 s, up to 100 times: a listener just started may not
// listen yet. Gives the last client, shown the prompt or not.
TelnetClient TelnetOnceListening(int port, const std::string& prompt, int pauseMs);
bool TelnetShows(TelnetClient& c, const std::string& text, int ms = 10000);
// Types the keys one at a time, each after the echo of the one before it
// has had time to come (character mode: each leaves at once).
void TelnetType(TelnetClient& c, const std::string& keys);
// Changes the size of the client's terminal and tells it (SIGWINCH).
void TelnetResize(TelnetClient& c, int rows, int cols);
// Ends the client and gives its exit status.
int StopTelnet(TelnetClient& c);

// A recipe's listener (socat, systemd-socket-activate, inetd): `command`
// run by /bin/sh in a process group of its own (setpgid), with only
// `pathVariable` ("PATH=...") for its environment and its errors
// appended to `log`.
pid_t StartListener(const std::string& command, const std::string& pathVariable,
                    const std::string& log);
// Ends the listener's whole process group (SIGTERM) and reaps it.
void StopListener(pid_t pid);
