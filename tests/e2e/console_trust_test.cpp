// What dialroll-console trusts: root finds the nodes of every user, but
// only in a directory of the user its name gives and only a node that runs
// as that user; whatever a node sends, only the door's kind of drawing
// reaches the sysop's terminal. The fake nodes here are small servers of
// the test's own that speak the console protocol.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "e2e/console_client.h"
#include "e2e/door_process.h"
#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// --- The console protocol, written out by hand -----------------------------

std::string Frame(char type, const std::string& payload) {
  std::string f(1, type);
  f += static_cast<char>(payload.size() & 0xFF);
  f += static_cast<char>(payload.size() >> 8);
  return f + payload;
}

// A listing row: version 1, pid, minutes left, doing (field), suffix, name.
std::string ListingFrame(const std::string& suffix, const std::string& name) {
  std::string p = "\x01";
  uint32_t pid = 4242;
  for (int i = 0; i < 4; ++i) p += static_cast<char>((pid >> (8 * i)) & 0xFF);
  p += std::string("\x1e\x00\x00", 3);  // 30 minutes, field
  p += static_cast<char>(suffix.size()) + suffix;
  p += static_cast<char>(name.size()) + name;
  return Frame('L', p);
}

// Sends without a SIGPIPE: the console may have closed at once.
void SendAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

// A process that listens on a node's socket and answers as a door would:
// the listing, then, to a console that attaches, `drawing` and the end.
// It keeps every byte a console sent it.
struct FakeNode {
  Listener listener;
  std::string listing;
  std::string drawing;
  std::mutex lock;
  std::string received;
  int connections = 0;
  std::atomic<bool> stop{false};
  std::thread thread;

  FakeNode(const std::string& path, std::string listingFrame, std::string draw)
      : listener(ListenUnix(path)), listing(std::move(listingFrame)), drawing(std::move(draw)) {
    thread = std::thread([this] { Serve(); });
  }
  ~FakeNode() {
    stop = true;
    thread.join();
    CloseListener(listener);
  }
  std::string Received() {
    std::lock_guard<std::mutex> g(lock);
    return received;
  }
  // After the console has ended: a connection it made has been taken by
  // now (the server looks every 100 ms).
  int Connections() {
    usleep(300 * 1000);
    std::lock_guard<std::mutex> g(lock);
    return connections;
  }

  void Serve() {
    while (!stop) {
      int fd = AcceptWithin(listener, 100);
      if (fd < 0) continue;
      {
        std::lock_guard<std::mutex> g(lock);
        ++connections;
      }
      SendAll(fd, listing);
      std::string seen;
      bool drew = false;
      while (!stop) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char bytes[4096];
        ssize_t n = read(fd, bytes, sizeof bytes);
        if (n <= 0) break;
        seen.append(bytes, static_cast<size_t>(n));
        {
          std::lock_guard<std::mutex> g(lock);
          received.append(bytes, static_cast<size_t>(n));
        }
        if (!drew && seen.rfind("A", 0) == 0) {  // the attach frame
          drew = true;
          SendAll(fd, Frame('D', drawing) + Frame('E', std::string(1, '\0')));
        }
      }
      close(fd);
    }
  }
};

// A fake node run as `uid` in a process of its own (root forks it): it
// answers each console with the listing and hands what the console sent
// back on a pipe.
struct FakeNodeAs {
  pid_t pid = -1;
  int received = -1;

  FakeNodeAs(uid_t uid, const std::string& path, const std::string& listingFrame) {
    int back[2];
    if (pipe(back) != 0) std::abort();
    pid = fork();
    if (pid == 0) {
      close(back[0]);
      if (setgroups(0, nullptr) != 0 || setresgid(uid, uid, uid) != 0 ||
          setresuid(uid, uid, uid) != 0)
        _exit(1);
      Listener l = ListenUnix(path);
      for (;;) {
        int fd = AcceptWithin(l, 60000);
        if (fd < 0) _exit(0);
        SendAll(fd, listingFrame);
        char bytes[4096];
        for (ssize_t n; (n = read(fd, bytes, sizeof bytes)) > 0;)
          if (write(back[1], bytes, static_cast<size_t>(n)) != n) _exit(1);
        close(fd);
      }
    }
    close(back[1]);
    received = back[0];
    fcntl(received, F_SETFL, O_NONBLOCK);
    for (int waited = 0; waited < 5000 && !FileThere(path); waited += 10) usleep(10000);
  }
  ~FakeNodeAs() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(received);
  }
  std::string Received() {
    usleep(300 * 1000);  // what a console sent has come through by now
    std::string got;
    char bytes[4096];
    for (ssize_t n; (n = read(received, bytes, sizeof bytes)) > 0;)
      got.append(bytes, static_cast<size_t>(n));
    return got;
  }
};

// --- Directories of other users -------------------------------------------

// A uid of no one on this machine, apart from other test runs.
uid_t UnusedUid() { return 3000000000u + static_cast<uid_t>(getpid() % 1000000); }

void MakeDirOf(const std::string& dir, uid_t owner, mode_t mode) {
  ASSERT_EQ(mkdir(dir.c_str(), mode), 0) << dir;
  ASSERT_EQ(chmod(dir.c_str(), mode), 0);
  ASSERT_EQ(chown(dir.c_str(), owner, owner), 0);
}

// Removes a directory the test made however the test ends.
struct DirGone {
  std::string dir;  // none when empty
  ~DirGone() {
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// Root's console without DIALROLL_RUN_DIR (nor XDG_RUNTIME_DIR): it looks
// in every user's directories, the ones other tests make meanwhile too.
ConsoleRun RootsConsole(std::vector<std::string> args = {}) {
  ConsoleRun run;
  run.runDirSet = false;
  run.args = std::move(args);
  run.onTerminal = false;
  return run;
}

// The listing's row of a node: its suffix padded to 6, then its pid.
std::string RowStart(const std::string& node, pid_t pid) {
  return node + std::string(node.size() < 6 ? 6 - node.size() : 0, ' ') + " " +
         std::to_string(pid);
}

// A door run as another user (with setpriv), the caller on its standard
// input and output, found and attached to by root's dialroll-console with
// his user named, in the two places such a door offers its socket, and in
// the run directory the service unit has systemd make (DIALROLL_RUN_DIR),
// with /tmp/dialroll-<uid> squatted by another user before.
TEST(ConsoleTrust, RootFindsTheNodeOfADoorRunAsAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a door as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv (util-linux)";
  const uid_t uid = UnusedUid();
  const std::string user = std::to_string(uid);
  const std::string unitRun = "/tmp/drc-unit-" + std::to_string(getpid());
  struct Place {
    const char* what;
    std::string runtime;  // XDG_RUNTIME_DIR of the door, or none
    std::string runDir;
    bool unit;            // the service unit's: DIALROLL_RUN_DIR names it
  } places[] = {
      {"/tmp", "", "/tmp/dialroll-" + user, false},
      {"/run/user", "/run/user/" + user, "/run/user/" + user + "/dialroll", false},
      {"service unit", "", unitRun + "/dialroll", true},
  };
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    if (!place.runtime.empty() && access("/run/user", W_OK) != 0) {
      std::printf("skipped the runtime directory: /run/user is not there to write\n");
      continue;
    }
    DirGone gone{place.unit ? unitRun : place.runtime.empty() ? place.runDir : place.runtime};
    DirGone squatted{place.unit ? "/tmp/dialroll-" + user : ""};
    if (!place.runtime.empty()) MakeDirOf(place.runtime, uid, 0700);
    if (place.unit) {
      // As systemd makes it for User= with RuntimeDirectoryMode=0700.
      MakeDirOf(unitRun, 0, 0755);
      MakeDirOf(place.runDir, uid, 0700);
      MakeDirOf(squatted.dir, 65534, 0700);
    }
    ConsoleRun console = RootsConsole();
    if (place.unit) console.env = {"DIALROLL_RUN_DIR=" + place.runDir};

    SampleHome s(2400);
    const std::string node = std::to_string(getpid()) + "u";
    WriteFile(s.home.dir + "/pcedoor.da" + node, s.File("pcedoor.da1"));
    s.launch.args = {node};
    ASSERT_EQ(std::system(("chown -R " + user + ":" + user + " '" + s.home.dir + "'").c_str()), 0);
    if (!place.runtime.empty()) s.launch.env["XDG_RUNTIME_DIR"] = place.runtime;
    s.launch.runThrough = {"/usr/bin/env", "-u", "DIALROLL_RUN_DIR", "/usr/bin/setpriv",
                           "--reuid=" + user, "--regid=" + user, "--clear-groups"};
    if (place.unit) {
      s.launch.runThrough.erase(s.launch.runThrough.begin(), s.launch.runThrough.begin() + 3);
      s.launch.env["DIALROLL_RUN_DIR"] = place.runDir;
    }
    DoorProcess d = StartDoorWithCallerOnStandardIo(s.launch, "fd:0");
    Reaper door{d.pid};
    const std::string socket = place.runDir + "/node" + node + ".sock";
    bool offered = false;
    for (int waited = 0; waited < 5000 && !offered; waited += 20) {
      WaitForCaller(d, "\x01 never sent", 20);
      offered = FileThere(socket);
    }
    if (!offered && Has(d.errors, "setpriv")) {
      WaitForExit(d);
      GTEST_SKIP() << "setpriv can't run the door as uid " << user << ": " << d.errors;
    }
    ASSERT_TRUE(offered) << d.errors;

    std::string listing = ListNodes(console);
    EXPECT_TRUE(Has(listing, RowStart(node, d.pid) +
                                 std::string(8 - std::to_string(d.pid).size(), ' ') + " " + user))
        << listing;

    // A user without a name is named by his number.
    console.args = {"--user", user, node};
    ConsoleClient c = StartConsole(console);
    Reaper consoleGone{c.pid};
    ASSERT_TRUE(WaitForConsole(c, "ENTER BBS NAME")) << c.screen << c.errors;
    TypeOnConsole(c, "Owl");
    EXPECT_TRUE(WaitForCaller(d, "Owl"));
    CloseConsoleKeys(c);
    EXPECT_EQ(WaitForConsoleExit(c), 0) << c.errors;
    EXPECT_TRUE(Has(c.screen, "detached from node " + node)) << c.screen;

    SendFromCaller(d, "\r");
    ASSERT_TRUE(WaitForCaller(d, kNumberPrompt)) << d.caller;
    SendFromCaller(d, "555-0100\r");
    ASSERT_TRUE(WaitForCaller(d, kGroupPrompt));
    SendFromCaller(d, "Hamburg\r");
    EXPECT_EQ(WaitForExit(d), 0) << d.errors;
    EXPECT_TRUE(Has(s.File("dlroll.!sc"), "| Owl ")) << "the entry typed on root's console";
    EXPECT_FALSE(FileThere(socket));
  }
}

// The service unit has systemd make the doors' run directory before the
// first door, for its user alone, and keep it between the callers' doors;
// DIALROLL_RUN_DIR names it, so no door looks in /tmp.
TEST(ConsoleTrust, ServiceUnitGivesTheDoorsARunDirectoryNoOneCanMakeFirst) {
  std::string unit = ReadFile(std::string(DIALROLL_SOURCE_DIR) + "/examples/dialroll@.service");
  auto setting = [&](const std::string& key) {
    size_t at = unit.find("\n" + key + "=");
    if (at == std::string::npos) return std::string();
    at += key.size() + 2;
    return unit.substr(at, unit.find('\n', at) - at);
  };
  const std::string name = setting("RuntimeDirectory");
  ASSERT_FALSE(name.empty()) << unit;
  EXPECT_EQ(name.find('/'), std::string::npos);
  EXPECT_TRUE(Has(unit, "\nEnvironment=DIALROLL_RUN_DIR=/run/" + name + "\n")) << unit;
  EXPECT_EQ(setting("RuntimeDirectoryMode"), "0700");
  EXPECT_EQ(setting("RuntimeDirectoryPreserve"), "yes");
}

// Another user made /tmp/dialroll-<uid> of the BBS's user before its first
// door, and listens there: root's console neither lists nor attaches to
// it, and says why. The same for a directory of the right owner that
// others may enter.
TEST(ConsoleTrust, RootRefusesARunDirectoryOfTheWrongOwnerOrMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a directory of another user";
  const uid_t uid = UnusedUid();
  const std::string dir = "/tmp/dialroll-" + std::to_string(uid);
  const std::string node = std::to_string(getpid()) + "f";
  struct Setup {
    const char* what;
    uid_t owner;
    mode_t mode;
    std::string complaint;
  } setups[] = {
      {"made by nobody", 65534, 0700,
       "console directory belongs to another user: " + dir + " is uid 65534's, not uid " +
           std::to_string(uid) + "'s"},
      {"open to others", uid, 0711, "console directory is open to other users: " + dir},
  };
  for (const Setup& setup : setups) {
    SCOPED_TRACE(setup.what);
    DirGone gone{dir};
    MakeDirOf(dir, setup.owner, setup.mode);
    // Named after the test's own node: other tests run fake nodes of their own.
    const std::string caller = "FAKE NODE " + node;
    FakeNode fake(dir + "/node" + node + ".sock", ListingFrame(node, caller), "fake");

    std::string listing = ListNodes(RootsConsole());
    EXPECT_TRUE(Has(listing, "dialroll-console: " + setup.complaint)) << listing;
    EXPECT_FALSE(Has(listing, caller)) << listing;

    ConsoleClient c = StartConsole(RootsConsole({node}));
    TypeOnConsole(c, "secret password\r");
    EXPECT_EQ(WaitForConsoleExit(c), 1);
    EXPECT_TRUE(Has(c.errors, "node " + node + " is not running (")) << c.errors;
    EXPECT_TRUE(Has(c.errors, dir + " not trusted")) << c.errors;
    EXPECT_EQ(fake.Connections(), 0);
    EXPECT_EQ(fake.Received(), "");
  }
}

// Two users' directories each with a node of the same suffix, each served
// by its owner: root's listing shows both, and root's console attaches to
// neither unless a user is named, for either may be another user's node of
// the BBS's suffix; with the first one's user named, to his alone.
TEST(ConsoleTrust, RootAttachesToNoOtherUsersNodeUnlessTheUserIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run nodes as two other users";
  const uid_t first = UnusedUid(), second = first + 1000000;
  const std::string node = std::to_string(getpid()) + "d";
  DirGone firstGone{"/tmp/dialroll-" + std::to_string(first)};
  DirGone secondGone{"/tmp/dialroll-" + std::to_string(second)};
  MakeDirOf(firstGone.dir, first, 0700);
  MakeDirOf(secondGone.dir, second, 0700);
  FakeNodeAs a(first, firstGone.dir + "/node" + node + ".sock", ListingFrame(node, "FIRST"));
  FakeNodeAs b(second, secondGone.dir + "/node" + node + ".sock", ListingFrame(node, "SECOND"));

  std::string listing = ListNodes(RootsConsole());
  EXPECT_TRUE(Has(listing, "FIRST")) << listing;
  EXPECT_TRUE(Has(listing, "SECOND")) << listing;

  ConsoleClient c = StartConsole(RootsConsole({node}));
  TypeOnConsole(c, "secret password\r");
  EXPECT_EQ(WaitForConsoleExit(c), 1);
  EXPECT_TRUE(Has(c.errors, "node " + node + " is another user's: it is uid " +
                                std::to_string(first) + "'s in " + firstGone.dir + " and uid " +
                                std::to_string(second) + "'s in " + secondGone.dir))
      << c.errors;
  EXPECT_EQ(a.Received(), "");
  EXPECT_EQ(b.Received(), "");

  c = StartConsole(RootsConsole({"--user", std::to_string(first), node}));
  TypeOnConsole(c, "for the first");
  CloseConsoleKeys(c);
  EXPECT_EQ(WaitForConsoleExit(c), 0) << c.errors;
  EXPECT_TRUE(Has(c.errors, "attaching to node " + node + ", uid " + std::to_string(first) +
                                "'s (process " + std::to_string(a.pid) + " in " +
                                firstGone.dir + ")"))
      << c.errors;
  EXPECT_TRUE(Has(a.Received(), "for the first"));
  EXPECT_EQ(b.Received(), "");
}

// --- A user made for the test ---------------------------------------------

// A system user of the test's own (useradd --system, with his own group),
// removed at its end.
struct TestUser {
  std::string name = "drc" + std::to_string(getpid() % 100000);
  uid_t uid = 0;
  bool made = false;
  TestUser() {
    const std::string add = "useradd --system --user-group --no-create-home "
                            "--shell /usr/sbin/nologin " + name + " >/dev/null 2>&1";
    made = std::system(add.c_str()) == 0;
    if (const passwd* p = made ? getpwnam(name.c_str()) : nullptr) uid = p->pw_uid;
    made = made && uid != 0;
  }
  ~TestUser() {
    RemoveRunDirOfUser(uid);
    std::system(("userdel " + name + " >/dev/null 2>&1; groupdel " + name + " >/dev/null 2>&1")
                    .c_str());
  }
};

// His fake node: socat run as him (setpriv), serving node `node`'s socket
// in `dir`. Each console that connects gets a listing that claims process
// 4242, and what it sends is kept in `dir`/keys.
struct FakeNodeOf {
  pid_t pid = -1;
  std::string keys;
  FakeNodeOf(const TestUser& u, const std::string& dir, const std::string& node)
      : keys(dir + "/keys") {
    std::string octal;
    for (unsigned char b : ListingFrame(node, "HIS FAKE NODE")) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", b);
      octal += escaped;
    }
    const std::string script = dir + "/answer.sh";
    WriteFile(script, "#!/bin/sh\nprintf '" + octal + "'\nexec cat >>" + keys + "\n");
    chmod(script.c_str(), 0700);
    chown(script.c_str(), u.uid, u.uid);
    const std::string socket = dir + "/node" + node + ".sock";
    pid = fork();
    if (pid == 0) {
      setpgid(0, 0);
      execl("/usr/bin/setpriv", "setpriv", ("--reuid=" + u.name).c_str(),
            ("--regid=" + u.name).c_str(), "--clear-groups", "/usr/bin/socat",
            ("UNIX-LISTEN:" + socket + ",fork").c_str(), ("EXEC:" + script).c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int waited = 0; waited < 5000 && !FileThere(socket); waited += 10) usleep(10000);
  }
  ~FakeNodeOf() {
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  std::string Keys() {
    usleep(300 * 1000);  // what a console sent has come through by now
    return FileThere(keys) ? ReadFile(keys) : "";
  }
};

// Root's listing names the user of another user's node and its listener's
// real process id; root's console attaches to it only when his name is
// given (--user or DIALROLL_USER) and says whose node it is; without it,
// or with another user named, it is refused and his name given. An empty
// DIALROLL_RUN_DIR is none: root still finds every user's nodes.
TEST(ConsoleTrust, RootAttachesToAnotherUsersNodeOnlyWhenHeIsNamed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a user and act as him";
  if (access("/usr/bin/setpriv", X_OK) != 0 || access("/usr/bin/socat", X_OK) != 0)
    GTEST_SKIP() << "needs setpriv (util-linux) and socat";
  TestUser him;
  if (!him.made) GTEST_SKIP() << "useradd could not make the user " << him.name;
  DirGone gone{"/tmp/dialroll-" + std::to_string(him.uid)};
  // One left by a user who had his uid before (made by another test).
  std::system(("rm -rf '" + gone.dir + "'").c_str());
  MakeDirOf(gone.dir, him.uid, 0700);
  const std::string node = std::to_string(getpid()) + "h";
  FakeNodeOf fake(him, gone.dir, node);
  ASSERT_TRUE(FileThere(gone.dir + "/node" + node + ".sock"));

  std::string user = him.name;
  user.resize(std::max<size_t>(user.size(), 8), ' ');
  const std::string row =
      RowStart(node, fake.pid) + std::string(8 - std::to_string(fake.pid).size(), ' ') + " " +
      user + " ";
  ConsoleRun emptyRunDir = RootsConsole();
  emptyRunDir.runDirSet = true;  // DIALROLL_RUN_DIR=
  for (const ConsoleRun& run : {RootsConsole(), emptyRunDir}) {
    std::string listing = ListNodes(run);
    EXPECT_TRUE(Has(listing, "NODE   PID      USER     CALLER")) << listing;
    EXPECT_TRUE(Has(listing, row + "HIS FAKE NODE")) << listing;
    EXPECT_FALSE(Has(listing, " 4242 ")) << "the pid the node claims: " << listing;
  }

  const std::string refused = "node " + node + " is another user's: it is " + him.name +
                              "'s in " + gone.dir + "; to attach to it, name its user: " +
                              "dialroll-console --user " + him.name + " " + node +
                              ", or DIALROLL_USER=" + him.name;
  const std::string attached = "attaching to node " + node + ", " + him.name + "'s (process " +
                               std::to_string(fake.pid) + " in " + gone.dir + ")";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit;
    std::string said;
  } cases[] = {
      {"nobody named", {node}, {}, 1, refused},
      {"empty DIALROLL_RUN_DIR", {node}, {"DIALROLL_RUN_DIR="}, 1, refused},
      {"root named", {"--user", "root", node}, {}, 1,
       "node " + node + " is not root's: it is " + him.name + "'s in " + gone.dir},
      {"no such user", {"--user", him.name + "x", node}, {}, 2,
       "no such user: " + him.name + "x (--user)"},
      {"--user", {"--user", him.name, node}, {}, 0, attached},
      {"DIALROLL_USER", {node}, {"DIALROLL_USER=" + him.name}, 0, attached},
      {"--user over DIALROLL_USER", {"--user=" + him.name, node}, {"DIALROLL_USER=root"}, 0,
       attached},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ConsoleRun run = RootsConsole(c.args);
    run.env = c.env;
    ConsoleClient console = StartConsole(run);
    TypeOnConsole(console, std::string("keys of ") + c.what);
    CloseConsoleKeys(console);
    EXPECT_EQ(WaitForConsoleExit(console), c.exit) << console.errors;
    EXPECT_TRUE(Has(console.errors, "dialroll-console: " + c.said)) << console.errors;
    EXPECT_EQ(Has(fake.Keys(), std::string("keys of ") + c.what), c.exit == 0) << fake.Keys();
  }
}

// A node in a directory that is fine, served by a process of another user
// than the directory's owner (root's own, here): the console connects,
// sees whose it is, and sends nothing, neither the attach nor a key.
TEST(ConsoleTrust, NodeServedByAnotherUserThanTheDirectorysOwnerIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a directory of another user";
  SampleHome s(0);  // a private temporary directory
  const std::string dir = s.home.dir + "/run";
  MakeDirOf(dir, 65534, 0700);
  const std::string caller = "FAKE NODE OF " + std::to_string(getpid());
  FakeNode fake(dir + "/node7.sock", ListingFrame("7", caller), "fake");
  ConsoleRun run;
  run.runDir = dir;
  std::string listing = ListNodes(run);
  EXPECT_TRUE(Has(listing, "dialroll-console: not trusted: " + dir +
                               "/node7.sock is served by uid 0, not by uid 65534 who owns " + dir))
      << listing;
  EXPECT_FALSE(Has(listing, caller)) << listing;

  run.args = {"7"};
  run.onTerminal = false;
  ConsoleClient c = StartConsole(run);
  TypeOnConsole(c, "secret password\r");
  EXPECT_EQ(WaitForConsoleExit(c), 1);
  EXPECT_TRUE(Has(c.errors, "not trusted: " + dir + "/node7.sock is served by uid 0")) << c.errors;
  EXPECT_EQ(c.screen, "");
  EXPECT_EQ(fake.Connections(), 2);  // the listing's and the attach's
  EXPECT_EQ(fake.Received(), "");
}

// A node of the console's own user that sends what no door's renderer
// writes: the title, clipboard and device control strings, a reset and
// a report request never reach the terminal; the door's kind of drawing
// does. Its listing shows the escapes as '?'.
TEST(ConsoleTrust, WhatANodeSendsIsFilteredToTheRenderersDrawing) {
  SampleHome s(0);
  const std::string dir = s.home.dir + "/run";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string drawing =
      "\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0;93;44mHello"
      "\x1b]0;OWNED TITLE\x07"
      "\x1b]52;c;cm0gLXJmIH4K\x07"
      "\x1bP1$qm\x1b\\"
      "\x1b" "c\x1b[6n\x1b[?1049h\x9b" "2J\xc2\x9d" "0;x\x07"
      "\x1b[2;1H\x1b[0;37;40mworld\x1b[0m";
  FakeNode fake(dir + "/node7.sock", ListingFrame("7\x1b]0;t\x07", "EVIL\x1b[2J"), drawing);
  ConsoleRun run;
  run.runDir = dir;
  std::string listing = ListNodes(run);
  EXPECT_TRUE(Has(listing, "7?]0;t? " + std::to_string(getpid()))) << "the real pid: " << listing;
  EXPECT_TRUE(Has(listing, "EVIL?[2J")) << listing;
  EXPECT_FALSE(Has(listing, "\x1b")) << listing;

  run.args = {"7"};
  run.onTerminal = false;
  ConsoleClient c = StartConsole(run);
  Reaper console{c.pid};
  ASSERT_TRUE(WaitForConsole(c, "node 7 ended")) << c.screen << c.errors;
  EXPECT_EQ(WaitForConsoleExit(c), 0);
  EXPECT_EQ(c.screen,
            "\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[0;93;44mHello2J0;x"
            "\x1b[2;1H\x1b[0;37;40mworld\x1b[0m\nnode 7 ended, exit code 0\n");
}

// Waits for `text` in what the console drew after its first `from` bytes.
bool WaitForConsoleAfter(ConsoleClient& c, size_t from, const std::string& text) {
  for (int waited = 0; waited < 5000; waited += 50) {
    if (c.screen.find(text, from) != std::string::npos) return true;
    WaitForConsole(c, "\x01 never drawn", 50);
  }
  return false;
}

// On a terminal smaller than 80 x 25 the console shows what fits and the
// note on its last row, as the door's own local screen does; the note is
// wiped when the console ends, and a terminal made large enough gets the
// whole screen without it.
TEST(ConsoleTrust, SmallTerminalSaysSoOnItsLastRowUntilTheConsoleEnds) {
  SampleHome s(2400);
  const std::string dir = s.home.dir + "/run";
  DoorProcess d = StartDoor(s.launch);
  Reaper door{d.pid};
  ASSERT_TRUE(WaitForCaller(d, kNamePrompt)) << d.errors;
  const std::string note = "\x1b[24;1H\x1b[0;7mdialroll needs an 80x25 terminal";
  ConsoleRun run;
  run.runDir = dir;
  run.args = {"1"};
  run.rows = 24;
  ConsoleClient c = StartConsole(run);
  Reaper console{c.pid};
  ASSERT_TRUE(WaitForConsole(c, note)) << c.screen << c.errors;
  ASSERT_TRUE(WaitForConsole(c, "ENTER BBS NAME")) << c.screen;
  EXPECT_FALSE(Has(c.screen, "\x1b[25;")) << "nothing below the note";

  ResizeConsole(c, 25, 80);
  size_t before = c.screen.size();
  ASSERT_TRUE(WaitForConsoleAfter(c, before, "\x1b[25;1H")) << c.screen.substr(before);
  EXPECT_TRUE(Has(c.screen.substr(before), "\x1b[2J"));
  EXPECT_FALSE(Has(c.screen.substr(before), "needs an 80x25"));

  ResizeConsole(c, 24, 80);
  before = c.screen.size();
  ASSERT_TRUE(WaitForConsoleAfter(c, before, "\x1b[2J" + note)) << c.screen.substr(before);
  TypeOnConsole(c, "\x1d");
  EXPECT_EQ(WaitForConsoleExit(c), 0) << c.errors;
  // The closing line goes onto the note's row, wiped first.
  const std::string ending = "\x1b[0m\x1b[24;1H\x1b[2Kdetached from node 1; its door runs on";
  size_t at = c.screen.rfind(ending);
  ASSERT_NE(at, std::string::npos) << c.screen.substr(before);
  EXPECT_LT(c.screen.rfind(note), at);

  SendFromCaller(d, "\r");
  EXPECT_EQ(WaitForExit(d), 1);
}

// The console's command line: a usage error exits 2 with the usage on
// standard error; --help and --version go to standard output.
TEST(ConsoleTrust, WrongArgumentsExitTwoWithTheUsage) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"1", "2"}, {"-x"}, {"--node", "1"}, {"--frobnicate"}}) {
    ConsoleRun run;
    run.args = args;
    run.onTerminal = false;
    ConsoleClient c = StartConsole(run);
    EXPECT_EQ(WaitForConsoleExit(c), 2) << args[0];
    EXPECT_EQ(c.errors.rfind("Usage: dialroll-console", 0), 0u) << c.errors;
    EXPECT_EQ(c.screen, "");
  }
  for (const char* option : {"--help", "--version"}) {
    ConsoleRun run;
    run.args = {option};
    run.onTerminal = false;
    ConsoleClient c = StartConsole(run);
    EXPECT_EQ(WaitForConsoleExit(c), 0) << option;
    EXPECT_TRUE(Has(c.screen, "dialroll-console")) << c.screen;
    EXPECT_EQ(c.errors, "");
  }
}

}  // namespace
