// The recipes for a telnet port of the door's own, run as docs/hosts.md and
// the examples write them, started by root: socat (examples/socat-telnet.sh
// with runuser, and socat's su= for a low port), a systemd socket unit
// (examples/dialroll@.service read line by line and played by
// systemd-socket-activate, runuser standing for User=), and inetd
// (Debian's openbsd-inetd in the foreground on the line of
// examples/inetd.conf). The BBS user is a system user of the test's own;
// Debian's telnet is the caller. Each door runs as that user, the caller
// adds an entry and then receives the logoff screen that dialroll-port.sh
// sends: logoff.ans, or logoff.asc when the drop file says ASCII.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "e2e/network_peer.h"
#include "e2e/sample_home.h"

namespace {

const std::string kSource = DIALROLL_SOURCE_DIR;
const std::string kPlainRow =
    "| Night Owl                  | +1-555-0100           | Hamburg                |\r\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

bool Runs(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A system user of the test's own, as `adduser --system` makes one (no
// login shell), removed at the end.
struct SystemUser {
  std::string name = "drdbbs" + std::to_string(getpid() % 100000);
  uid_t uid = 0;
  bool made = false;
  SystemUser() {
    made = Runs("useradd --system --user-group --no-create-home --home-dir /nonexistent "
                "--shell /usr/sbin/nologin " + name);
    if (passwd* pw = getpwnam(name.c_str())) uid = pw->pw_uid;
  }
  ~SystemUser() {
    if (!made) return;
    RemoveRunDirOfUser(uid);
    Runs("userdel " + name);
  }
};

// A home of the user's with the example drop file, and a folder of root's
// with this build's door, dialroll-door32 and dialroll-port.sh, which the
// user may run wherever the build tree lies.
struct PortHome : SampleHome {
  std::string bin = home.dir + "/bin";
  explicit PortHome(const SystemUser& user, const std::string& emulation = "1")
      : SampleHome(0) {
    unlink((home.dir + "/pcedoor.da1").c_str());
    std::vector<std::string> drop =
        SplitLines(ReadFile(kSource + "/examples/door32-standalone.sys"));
    drop.at(9) = emulation;
    std::string text;
    for (const std::string& line : drop) text += line + "\n";
    WriteFile(home.dir + "/door32.sys", text);
    Runs("chown -R " + user.name + ": '" + home.dir + "'");
    mkdir(bin.c_str(), 0755);
    for (const std::string& program :
         {std::string(DIALROLL_BIN_DIR) + "/dialroll", std::string(DIALROLL_BIN_DIR) + "/dialroll-door32",
          kSource + "/examples/dialroll-port.sh"})
      Runs("cp '" + program + "' '" + bin + "/'");
  }
  std::string Path() const { return "PATH=" + bin + ":/usr/sbin:/usr/bin:/sbin:/bin"; }
  // A recipe's text with this home, this build and `port` in it.
  std::string Localized(std::string text, int port, const SystemUser& user) const {
    text = Replaced(text, "/srv/bbs", home.dir);
    text = Replaced(text, "/usr/local/bin/", bin + "/");
    text = Replaced(text, "TCP-LISTEN:2323,", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,");
    text = Replaced(text, "TCP-LISTEN:23,", "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,");
    text = Replaced(text, "-u bbs ", "-u " + user.name + " ");
    text = Replaced(text, "su=bbs", "su=" + user.name);
    return text;
  }
};

uid_t OwnerOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_uid : static_cast<uid_t>(-1);
}

// Debian's telnet calls the port once something listens, adds an entry,
// and is shown the logoff screen before the connection closes.
void CallAddAndSeeTheLogoffScreen(int port, const PortHome& s, const SystemUser& user,
                                  const std::string& screen, const std::string& log) {
  TelnetClient client = TelnetOnceListening(port, kNamePrompt, 100);
  ASSERT_TRUE(TelnetShows(client, kNamePrompt, 100)) << client.screen << ReadFile(log);
  for (const char* field : {"Night Owl\r", "+1-555-0100\r", "Hamburg\r"}) TelnetType(client, field);
  EXPECT_TRUE(TelnetShows(client, "Connection closed by foreign host")) << client.screen;
  StopTelnet(client);
  EXPECT_EQ(s.File("dlroll.!sc"), kPlainRow);
  // The door ran as the BBS user: the files it wrote are the user's.
  EXPECT_EQ(OwnerOf(s.home.dir + "/pcedoor.da1"), user.uid);
  EXPECT_EQ(OwnerOf(s.home.dir + "/dlroll.!sc"), user.uid);
  EXPECT_EQ(OwnerOf(s.home.textDir + "/logoff.ans"), user.uid);
  // The screen the door has just rebuilt, whole, after the door's last
  // words (the client's terminal adds a CR to each LF).
  std::string sent = WithoutCr(s.File("text/" + screen));
  ASSERT_NE(sent.find("Night Owl"), std::string::npos) << sent;
  std::string shown = WithoutCr(client.screen);
  size_t updating = shown.find("Updating LOGOFF files");
  size_t at = shown.find(sent);
  EXPECT_NE(at, std::string::npos) << client.screen;
  EXPECT_LT(updating, at);
  if (screen == "logoff.asc") {
    EXPECT_EQ(shown.find(WithoutCr(s.File("text/logoff.ans"))), std::string::npos);
  }
}

// Starts the recipe's listener `command` (its errors into the home's
// `logName`), makes the call of CallAddAndSeeTheLogoffScreen through it,
// stops it, and gives what it logged.
std::string CallThroughListener(const std::string& command, const std::string& logName, int port,
                                const PortHome& s, const SystemUser& user,
                                const std::string& screen = "logoff.ans") {
  std::string log = s.home.dir + "/" + logName;
  pid_t listener = StartListener(command, s.Path(), log);
  CallAddAndSeeTheLogoffScreen(port, s, user, screen, log);
  StopListener(listener);
  return ReadFile(log);
}

#define NEEDS_ROOT_AND(program)                                                              \
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make the BBS user and start the recipe as root"; \
  if (access(program, X_OK) != 0) GTEST_SKIP() << program << " is missing (scripts/install-deps.sh installs it)"

// The code block after the heading `heading` in docs/hosts.md, number
// `which`, its continued lines joined.
std::string DocBlock(const std::string& heading, int which) {
  std::vector<std::string> doc = SplitLines(ReadFile(kSource + "/docs/hosts.md"));
  size_t i = 0;
  while (i < doc.size() && doc[i] != heading) ++i;
  for (int seen = 0; ++i < doc.size() && !doc[i].starts_with("#");) {
    if (!doc[i].starts_with("```")) continue;
    std::string block;
    for (++i; i < doc.size() && !doc[i].starts_with("```"); ++i) {
      std::string line = doc[i];
      if (line.ends_with("\\")) line.pop_back();
      block += line + (doc[i].ends_with("\\") ? "" : "\n");
    }
    if (seen++ == which) return block;
  }
  return "";
}

// The document's systemd-socket-activate line `recipe` for this home, this
// build and the user, listening on 127.0.0.1:`port` with the PATH of the
// home's folder of programs.
std::string ActivateLine(const std::string& recipe, const PortHome& s, int port,
                         const SystemUser& user) {
  return Replaced(s.Localized(recipe, port, user), "-l 2323 ",
                  "-l 127.0.0.1:" + std::to_string(port) + " -E " + s.Path() + " ");
}

// Every recipe for a port of the door's own, in the document and in the
// examples: several nodes, the idle limit, F5's shell for a system user,
// and the logoff screen after the door.
TEST(PortRecipes, EachSetsNodesTheIdleLimitAShellAndTheLogoffScreen) {
  std::vector<std::pair<std::string, std::string>> recipes = {
      {"docs: systemd", DocBlock("### systemd (socket-activated)", 0) +
                            DocBlock("### systemd (socket-activated)", 1)},
      {"docs: systemd-socket-activate", DocBlock("### systemd (socket-activated)", 2)},
      {"docs: socat", DocBlock("### socat", 0)},
      {"docs: socat su=", DocBlock("### socat", 1)},
      {"docs: inetd", DocBlock("### inetd", 0)},
      {"examples/dialroll@.service", ReadFile(kSource + "/examples/dialroll@.service")},
      {"examples/socat-telnet.sh", ReadFile(kSource + "/examples/socat-telnet.sh")},
      {"examples/inetd.conf", ReadFile(kSource + "/examples/inetd.conf")},
  };
  for (const auto& [name, text] : recipes) {
    SCOPED_TRACE(name);
    for (const char* part : {"DIALROLL_IDLE_MINUTES=5", "COMSPEC=/bin/sh",
                             "dialroll-port.sh 1-8 /srv/bbs/door32.sys /srv/bbs/text",
                             "DIALROLL_COM1=auto:telnet:fd:0", "PCEXPRESS=/srv/bbs"})
      EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    // Run as the BBS user, said in the recipe itself.
    bool asUser = text.find("User=bbs") != std::string::npos ||
                  text.find("runuser -u bbs --") != std::string::npos ||
                  text.find(",su=bbs") != std::string::npos ||
                  text.find(" nowait bbs ") != std::string::npos;
    EXPECT_TRUE(asUser) << text;
  }
}

// dialroll-port.sh sends the screen in the caller's character set: UTF-8
// on a utf8: line, and on an auto: line when his terminal answers the
// question as a UTF-8 one does (column 2); CP437 otherwise. The caller is a
// socket here, as socat gives him to the script.
TEST(PortRecipes, LogoffScreenInTheCallersCharacterSet) {
  const struct {
    const char* line;
    bool answersUtf8;  // the caller's terminal reports column 2
    bool utf8;         // the screen he gets
  } cases[] = {
      {"auto:telnet:fd:0", true, true},
      {"auto:telnet:fd:0", false, false},
      {"utf8:telnet:fd:0", false, true},
      {"telnet:fd:0", false, false},
  };
  const std::string probe = "\r\xc3\xa9\x1b[6n";
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + (c.answersUtf8 ? ", answers UTF-8" : ""));
    SampleHome s(0);
    unlink((s.home.dir + "/pcedoor.da1").c_str());
    WriteFile(s.home.dir + "/door32.sys", ReadFile(kSource + "/examples/door32-standalone.sys"));
    std::string script = s.home.dir + "/dialroll-port.sh";
    WriteFile(script, Replaced(ReadFile(kSource + "/examples/dialroll-port.sh"),
                               "dialroll-door32 --nodes",
                               std::string(DIALROLL_BIN_DIR) + "/dialroll-door32 --nodes"));
    chmod(script.c_str(), 0755);
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
    s.launch.program = script;
    s.launch.args = {"1-8", s.home.dir + "/door32.sys", s.home.textDir};
    s.launch.env["DIALROLL_COM1"] = c.line;
    s.launch.remoteLine = false;
    s.launch.inheritFd = sv[0];
    s.launch.inheritAs = 0;
    DoorProcess d = StartDoor(s.launch);
    close(sv[0]);
    int caller = sv[1];
    std::string seen;
    const char* report = c.answersUtf8 ? "\x1b[1;2R" : "\x1b[1;3R";
    if (std::string(c.line).starts_with("auto:")) {
      ASSERT_TRUE(ReadUntil(caller, seen, probe)) << seen << d.errors;
      WriteAllTo(caller, report);
    }
    ASSERT_TRUE(ReadUntil(caller, seen, kNamePrompt)) << seen << d.errors;
    WriteAllTo(caller, "Night Owl\r+1-555-0100\rHamburg\r");
    ASSERT_TRUE(ReadUntil(caller, seen, "Updating LOGOFF files")) << seen << d.errors;
    size_t end = seen.size();
    if (std::string(c.line).starts_with("auto:")) {
      // The script asks once more, after the door.
      ASSERT_TRUE(ReadUntil(caller, seen, probe)) << seen.substr(end) << d.errors;
      WriteAllTo(caller, report);
    }
    EXPECT_EQ(WaitForExit(d), 0) << d.errors;
    Collect(caller, seen, 2000);
    close(caller);
    std::string screen = s.File("text/logoff.ans");
    if (c.utf8) {
      Ran iconv = RunShellIn(s.home.dir, "iconv -f CP437 -t UTF-8 '" + s.home.textDir + "/logoff.ans'");
      // The screen's box lines are CP437's upper half: UTF-8 differs.
      ASSERT_NE(iconv.out, screen);
      screen = iconv.out;
    }
    ASSERT_NE(screen.find("Night Owl"), std::string::npos);
    EXPECT_TRUE(seen.ends_with(screen)) << seen.substr(end);
    EXPECT_EQ(d.errors, "");
  }
}

TEST(PortRecipes, SocatScriptRunsTheDoorAsTheBbsUserAndShowsTheLogoffScreen) {
  NEEDS_ROOT_AND("/usr/bin/socat");
  SystemUser user;
  ASSERT_TRUE(user.made) << "useradd failed";
  // The ANSI caller of the example drop file, and one whose drop file says
  // ASCII.
  for (const char* emulation : {"1", "ASCII"}) {
    SCOPED_TRACE(emulation);
    PortHome s(user, emulation);
    int port = RefusedPort();
    std::string script = s.home.dir + "/socat-telnet.sh";
    WriteFile(script, s.Localized(ReadFile(kSource + "/examples/socat-telnet.sh"), port, user));
    std::string log = CallThroughListener("/bin/sh '" + script + "'", "socat.log", port, s, user,
                                          emulation == std::string("1") ? "logoff.ans" : "logoff.asc");
    EXPECT_EQ(log.find("dialroll"), std::string::npos) << log;
  }
}

TEST(PortRecipes, SocatWithSuForALowPort) {
  NEEDS_ROOT_AND("/usr/bin/socat");
  SystemUser user;
  ASSERT_TRUE(user.made) << "useradd failed";
  PortHome s(user);
  int port = RefusedPort();
  std::string recipe = DocBlock("### socat", 1);
  ASSERT_NE(recipe.find(",su=bbs"), std::string::npos) << recipe;
  std::string log = CallThroughListener(
      "/bin/sh -c " + std::string("\"") + Replaced(s.Localized(recipe, port, user), "\"", "\\\"") + "\"",
      "socat.log", port, s, user);
  EXPECT_EQ(log.find("dialroll"), std::string::npos) << log;
}

// The service unit's settings as systemd would give them: its Environment=
// lines, WorkingDirectory=, User= (runuser), ExecStart=, the socket as
// standard input, the journal (a file here) as output and error, and the
// RuntimeDirectory= that systemd makes for the unit's user (here in the
// test's home, in the place of /run/NAME).
TEST(PortRecipes, SocketUnitRunsTheDoorAsItsUserAndShowsTheLogoffScreen) {
  NEEDS_ROOT_AND("/usr/bin/systemd-socket-activate");
  SystemUser user;
  ASSERT_TRUE(user.made) << "useradd failed";
  PortHome s(user);
  int port = RefusedPort();
  std::string environment, workDir, unitUser, execStart, runtimeDir, runtimeMode = "0755";
  for (std::string line : SplitLines(ReadFile(kSource + "/examples/dialroll@.service"))) {
    line = s.Localized(line, port, user);
    if (line.starts_with("Environment=")) environment += " -E " + line.substr(12);
    if (line.starts_with("WorkingDirectory=")) workDir = line.substr(17);
    if (line.starts_with("User=")) unitUser = line.substr(5);
    if (line.starts_with("ExecStart=")) execStart = line.substr(10);
    if (line.starts_with("RuntimeDirectory=")) runtimeDir = line.substr(17);
    if (line.starts_with("RuntimeDirectoryMode=")) runtimeMode = line.substr(21);
  }
  EXPECT_EQ(unitUser, "bbs");
  if (!runtimeDir.empty()) {
    std::string made = s.home.dir + "/runtime-" + runtimeDir;
    Runs("mkdir -m " + runtimeMode + " '" + made + "' && chown " + user.name + " '" + made + "'");
    environment = Replaced(environment, "/run/" + runtimeDir, made);
  }
  std::string journal = s.home.dir + "/journal.log";
  Runs("touch '" + journal + "' && chown " + user.name + " '" + journal + "'");
  CallThroughListener(
      "systemd-socket-activate --accept --inetd -l 127.0.0.1:" + std::to_string(port) +
          " -E " + s.Path() + environment + " runuser -u " + user.name +
          " -- sh -c 'cd " + workDir + " && exec " + execStart + " >>" + journal + " 2>&1'",
      "activate.log", port, s, user);
  EXPECT_EQ(ReadFile(journal), "");
}

// The document's way to try the unit without installing it, as written.
TEST(PortRecipes, SystemdSocketActivateLineOfTheDocument) {
  NEEDS_ROOT_AND("/usr/bin/systemd-socket-activate");
  SystemUser user;
  ASSERT_TRUE(user.made) << "useradd failed";
  PortHome s(user);
  int port = RefusedPort();
  std::string recipe = DocBlock("### systemd (socket-activated)", 2);
  ASSERT_NE(recipe.find("-l 2323 "), std::string::npos) << recipe;
  std::string log = CallThroughListener(ActivateLine(recipe, s, port, user), "activate.log", port, s, user);
  EXPECT_EQ(log.find("dialroll"), std::string::npos) << log;
}

// inetd in the foreground (-d) on a configuration file of the test's own
// holding the line of examples/inetd.conf, in a mount namespace whose /run
// is its own, so that the system's /run/inetd.pid is never touched.
TEST(PortRecipes, InetdLineRunsTheDoorAsItsUserAndShowsTheLogoffScreen) {
  NEEDS_ROOT_AND("/usr/sbin/inetd");
  if (!Runs("unshare -m true")) GTEST_SKIP() << "needs a mount namespace (unshare -m) for inetd's pid file";
  SystemUser user;
  ASSERT_TRUE(user.made) << "useradd failed";
  PortHome s(user);
  int port = RefusedPort();
  std::string line;
  for (const std::string& l : SplitLines(ReadFile(kSource + "/examples/inetd.conf")))
    if (!l.empty() && !l.starts_with("#")) line = l;
  ASSERT_TRUE(line.starts_with("2323 stream tcp nowait bbs /usr/bin/env env ")) << line;
  line = "127.0.0.1:" + std::to_string(port) + " stream tcp nowait " + user.name +
         " /usr/bin/env env " + s.Path() + " " +
         s.Localized(line.substr(std::string("2323 stream tcp nowait bbs /usr/bin/env env ").size()),
                     port, user);
  std::string config = s.home.dir + "/inetd.conf";
  WriteFile(config, line + "\n");
  CallThroughListener(
      "unshare -m sh -c 'mount -t tmpfs tmpfs /run && exec /usr/sbin/inetd -d " + config + "'",
      "inetd.log", port, s, user);
}

// A caller who says nothing on the port is ended by the recipe's idle
// limit (5 minutes in the recipe, 1 here), the door run as the BBS user;
// the list is left as it was.
TEST(PortRecipes, SilentCallerOfThePortIsEnded) {
  NEEDS_ROOT_AND("/usr/bin/systemd-socket-activate");
  SystemUser user;
  ASSERT_TRUE(user.made) << "useradd failed";
  PortHome s(user);
  int port = RefusedPort();
  std::string recipe = DocBlock("### systemd (socket-activated)", 2);
  ASSERT_NE(recipe.find("DIALROLL_IDLE_MINUTES=5 "), std::string::npos) << recipe;
  recipe = Replaced(ActivateLine(recipe, s, port, user), "DIALROLL_IDLE_MINUTES=5 ",
                    "DIALROLL_IDLE_MINUTES=1 ");
  std::string log = s.home.dir + "/activate.log";
  pid_t unit = StartListener(recipe, s.Path(), log);
  TelnetClient client = TelnetOnceListening(port, kNamePrompt, 100);
  ASSERT_TRUE(TelnetShows(client, kNamePrompt, 100)) << client.screen << ReadFile(log);
  EXPECT_TRUE(TelnetShows(client, "NO KEY PRESSED FOR 1 MINUTES, CALL ENDED", 75000))
      << client.screen;
  EXPECT_TRUE(TelnetShows(client, "Connection closed by foreign host")) << client.screen;
  StopTelnet(client);
  StopListener(unit);
  EXPECT_EQ(OwnerOf(s.home.dir + "/pcedoor.da1"), user.uid);
  EXPECT_EQ(FileThere(s.home.dir + "/dlroll.!sc") ? s.File("dlroll.!sc") : "", "");
}

}  // namespace
