#include "platform/key_wait.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/key_wait.hpp"
#include "platform/posix/session.hpp"
#include "platform/session.hpp"

namespace kestrovan {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view prompt = "\r\nHit any key to return to system";

// Reads from fd until `wanted` has been seen (or, when empty, until nothing
// more comes) or the time is up; returns everything read.
std::string read_until(int fd, std::string_view wanted, std::chrono::milliseconds limit) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (wanted.empty() || seen.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
    char bytes[256];
    const ssize_t got = read(fd, bytes, sizeof bytes);
    if (got <= 0) break;
    seen.append(bytes, static_cast<std::size_t>(got));
  }
  return seen;
}

void type(int master, std::string_view keys) {
  ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// `body` in a child process that has the pseudo-terminal `slave` as its
// controlling terminal, in a session of its own, as a run has its terminal
// (with `controlling` false, the child has no controlling terminal at all);
// its exit status is body's. The child holds no descriptor of the master
// side, so that the terminal goes away when the parent closes it; that ends
// nothing but the wait, as SIGHUP is ignored.
pid_t start_in_terminal_session(int master, int slave, bool controlling, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    if (master >= 0) close(master);
    signal(SIGHUP, SIG_IGN);
    if (setsid() < 0 || (controlling && ioctl(slave, TIOCSCTTY, 0) != 0)) _exit(125);
    _exit(body());
  }
  return child;
}

// A child process, killed at the end of the test if it is still there.
class child_process {
 public:
  explicit child_process(pid_t pid) : pid_(pid) {}
  ~child_process() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  child_process(const child_process&) = delete;
  child_process& operator=(const child_process&) = delete;

  // Whether it ends within `limit`.
  bool ended_within(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // The exit status once it has ended, -1 when it did not end normally.
  int status() const { return pid_ < 0 && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1; }

 private:
  pid_t pid_;
  int status_ = 0;
};

// As start_in_terminal_session, and waits for the child's exit status (-1
// when it did not end normally within 10 s).
int in_terminal_session(int master, int slave, bool controlling, const std::function<int()>& body) {
  child_process child(start_in_terminal_session(master, slave, controlling, body));
  return child.ended_within(10s) ? child.status() : -1;
}

// A pseudo-terminal in its default modes, but with output processing off so
// that the bytes written arrive as they are.
class KeyWait : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios modes{};
    ASSERT_EQ(tcgetattr(slave_, &modes), 0);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &modes), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    close(slave_);
  }

  std::unique_ptr<child_process> start_wait() {
    const key_wait_channel channel{slave_, slave_, pause_, 50ms};
    const int slave = slave_;
    return std::make_unique<child_process>(start_in_terminal_session(master_, slave_, true, [channel, slave] {
      const terminal_session session(slave);
      wait_for_key(channel);
      return 0;
    }));
  }

  // Waits for the prompt and then past the pause, when typed-ahead keys have
  // been discarded and the wait reads.
  std::string await_prompt() {
    std::string seen = read_until(master_, prompt, 2s);
    std::this_thread::sleep_for(pause_ + 400ms);  // a margin that holds on a loaded machine
    return seen;
  }

  // Waits for the key wait to end; one that does not end within the time is
  // ended by closing the terminal, and killed if even that does not end it.
  bool ends(std::unique_ptr<child_process>& waiting) {
    if (waiting->ended_within(2s)) return true;
    close(master_);
    master_ = -1;
    waiting->ended_within(1s);
    waiting.reset();
    return false;
  }

  // What is left unread on the terminal.
  std::string left_over() {
    termios modes = before_;
    cfmakeraw(&modes);
    modes.c_cc[VMIN] = 0;
    modes.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &modes);
    char bytes[64];
    const ssize_t got = read(slave_, bytes, sizeof bytes);
    tcsetattr(slave_, TCSANOW, &before_);
    return got > 0 ? std::string(bytes, static_cast<std::size_t>(got)) : "";
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  std::chrono::milliseconds pause_ = 20ms;
};

TEST_F(KeyWait, ReadsTheWholeKeyWithoutEchoAndRestoresTheModes) {
  const struct {
    const char* name;
    std::string_view first;
    std::string_view rest;  // typed a little later, as over a slow line
  } keys[] = {{"letter", "a", ""},
              {"arrow", "\x1b", "[A"},
              {"function key", "\x1b[", "15~"},
              {"UTF-8 character", "\xc3", "\xa9"},
              {"Ctrl-C", "\x03", ""},
              {"Ctrl-\\", "\x1c", ""},
              {"Ctrl-S", "\x13", ""},
              {"Ctrl-D", "\x04", ""},
              {"Enter", "\r", ""}};
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    auto waiting = start_wait();
    EXPECT_EQ(await_prompt(), prompt);
    type(master_, key.first);
    if (!key.rest.empty()) {
      std::this_thread::sleep_for(20ms);
      type(master_, key.rest);
    }
    ASSERT_TRUE(ends(waiting)) << "the key did not end the wait";
    EXPECT_EQ(read_until(master_, "", 100ms), "\r\n") << "only the line end follows the prompt";
    termios after{};
    ASSERT_EQ(tcgetattr(slave_, &after), 0);
    EXPECT_TRUE(same_modes(before_, after));
    EXPECT_EQ(left_over(), "");
  }
}

TEST_F(KeyWait, DiscardsKeysTypedBeforeTheWait) {
  // Typed before the wait: echoed as the terminal does, then discarded.
  // The terminal echoes them in its own time: wait for the echo, so that they
  // are in its input queue before the wait starts.
  type(master_, "xy");
  ASSERT_EQ(read_until(master_, "xy", 2s), "xy");
  // Under a second, so that its fraction counts, and long enough that "z"
  // lands inside it on a loaded machine.
  pause_ = 900ms;
  auto waiting = start_wait();
  EXPECT_EQ(read_until(master_, prompt, 2s), prompt);
  // Typed during the pause, well after its start: neither echoed nor taken
  // as the key.
  std::this_thread::sleep_for(300ms);
  type(master_, "z");
  std::this_thread::sleep_for(pause_ + 400ms);
  EXPECT_FALSE(waiting->ended_within(200ms)) << "a typed-ahead key ended the wait";
  type(master_, "k");
  ASSERT_TRUE(ends(waiting));
  EXPECT_EQ(read_until(master_, "", 100ms), "\r\n");
  EXPECT_EQ(left_over(), "");
}

TEST_F(KeyWait, EndsWhenTheTerminalGoesAway) {
  auto waiting = start_wait();
  await_prompt();
  close(master_);
  master_ = -1;
  EXPECT_TRUE(waiting->ended_within(2s));
}

// A terminal that reads without blocking: the wait waits for the key all the
// same, and puts the modes back.
TEST_F(KeyWait, WaitsOnATerminalThatReadsWithoutBlocking) {
  ASSERT_EQ(fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK), 0);
  auto waiting = start_wait();
  EXPECT_EQ(await_prompt(), prompt);
  EXPECT_FALSE(waiting->ended_within(200ms)) << "the wait ended without a key";
  type(master_, "k");
  ASSERT_TRUE(ends(waiting));
  termios after{};
  ASSERT_EQ(tcgetattr(slave_, &after), 0);
  EXPECT_TRUE(same_modes(before_, after));
}

// The suspend key is no key: it stops the run. Here the run leads its own
// session, where the system discards the stop, and the wait goes on without
// a word. A continue shows the prompt again, and then one key ends the wait.
TEST_F(KeyWait, TheSuspendKeyStopsAndAContinueShowsThePromptAgain) {
  auto waiting = start_wait();
  EXPECT_EQ(await_prompt(), prompt);
  type(master_, "\x1a");
  EXPECT_FALSE(waiting->ended_within(300ms)) << "Ctrl-Z ended the wait";
  EXPECT_EQ(read_until(master_, "", 100ms), "");
  const pid_t run = tcgetpgrp(master_);
  ASSERT_GT(run, 0);
  kill(-run, SIGCONT);
  EXPECT_EQ(await_prompt(), prompt);
  EXPECT_FALSE(waiting->ended_within(100ms));
  type(master_, "k");
  ASSERT_TRUE(ends(waiting));
  EXPECT_EQ(read_until(master_, "", 100ms), "\r\n");
  EXPECT_EQ(left_over(), "");
}

// The whole program at a console: a game directory whose data file is a
// directory fails to open, and the program runs under bash in a
// pseudo-terminal, first with standard input redirected, then at the console
// (there under the command after the directory, when one is given). After it
// ends bash reports the exit status, whether the terminal modes are as
// before, and what input is left over for the shell.
constexpr const char* console_session = R"(
cd "$1" || exit
shift
stty -opost
before=$(stty -g)
"$0" X:1 M:500 < /dev/null
echo "<redirected:$?>"
"$@" "$0" X:1 M:500
status=$?
after=$(stty -g)
stty -icanon -echo min 0 time 3
left=$(dd bs=64 count=1 2>/dev/null | od -An -tx1 | tr -d ' \n')
stty "$before"
[ "$before" = "$after" ] && modes=same || modes=changed
echo "<status:$status modes:$modes left:$left>"
)";

struct console_run {
  std::string output;
  int status = -1;
};

// Whether a process below `root` is in a state and waits where `wanted`
// says: its state letter (from /proc/PID/stat) and the kernel function it
// sleeps in (/proc/PID/wchan).
bool descendant_where(pid_t root, const std::function<bool(char state, const std::string& wchan)>& wanted) {
  std::map<pid_t, pid_t> parents;
  std::map<pid_t, char> states;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) continue;
    std::istringstream fields(line.substr(name_end + 2));
    char state = 0;
    pid_t parent = 0;
    fields >> state >> parent;
    parents[std::stoi(name)] = parent;
    states[std::stoi(name)] = state;
  }
  for (const auto& [pid, state] : states) {
    bool below = false;
    for (pid_t up = parents[pid]; up > 1 && !below; up = parents.count(up) ? parents[up] : 0) below = up == root;
    if (!below) continue;
    std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
    std::string where;
    std::getline(wchan, where);
    if (wanted(state, where)) return true;
  }
  return false;
}

// Waits until `wanted` holds for a process below `root`, 5 s at most.
bool await_descendant(pid_t root, const std::function<bool(char state, const std::string& wchan)>& wanted) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!descendant_where(root, wanted)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// The key typed in two parts, `first` and `rest`, once the program waits for
// it (past its pause, in the wait for input), and `after` once strace holds
// the program stopped, when a tracer is given; the program at the console
// under `tracer` when it is given.
console_run run_at_console(std::string_view first, std::string_view rest, const std::vector<std::string>& tracer = {},
                           std::string_view after = "") {
  char directory[] = "/tmp/kestrovan-console.XXXXXX";
  if (mkdtemp(directory) == nullptr) return {};
  const std::string game = directory;
  mkdir((game + "/twdata.dat").c_str(), 0755);
  mkdir((game + "/TWDATA.DAT").c_str(), 0755);

  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<const char*> arguments{"bash", "-c", console_session, KESTROVAN_PROGRAM, game.c_str()};
    for (const std::string& word : tracer) arguments.push_back(word.c_str());
    arguments.push_back(nullptr);
    execv("/bin/bash", const_cast<char* const*>(arguments.data()));
    _exit(127);
  }
  console_run run;
  if (child < 0) return run;
  run.output = read_until(master, prompt, 5s);
  // In pselect, or in an emulator's poll for it.
  const bool waits = await_descendant(child, [](char, const std::string& wchan) {
    return wchan.find("select") != std::string::npos || wchan.find("poll") != std::string::npos;
  });
  EXPECT_TRUE(waits) << "the program did not come to its wait for the key";
  type(master, first);
  std::this_thread::sleep_for(20ms);
  type(master, rest);
  if (!after.empty()) {
    EXPECT_TRUE(await_descendant(child, [](char state, const std::string&) { return state == 't'; }))
        << "strace did not hold the program";
    type(master, after);
  }
  // Everything until bash has ended and the terminal is closed.
  run.output += read_until(master, "", 5s);
  close(master);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  run.status = wait_status;
  rmdir((game + "/twdata.dat").c_str());
  rmdir((game + "/TWDATA.DAT").c_str());
  rmdir(game.c_str());
  return run;
}

TEST(KeyWaitAtTheConsole, TakesTheWholeKeyAndHandsTheConsoleBack) {
  const struct {
    const char* name;
    std::string_view first;
    std::string_view rest;
  } keys[] = {{"arrow", "\x1b", "[A"}, {"Ctrl-C", "\x03", ""}};
  // Redirected input: the report, then straight back to the shell.
  const std::regex redirected(
      "^[^]*\r\nPath/File access error in module KESTROV  at address 1A5C:[0-9A-F]{4}\r\n"
      "[^H]*<redirected:1>\r?\n");
  // At the console: the prompt after an empty line, no echo of the key, the
  // line end, and the exit status of a fatal error.
  const std::regex at_console(
      "<redirected:1>\r?\n[^]*\r\nPath/File access error in module KESTROV  at address 1A5C:[0-9A-F]{4}\r\n"
      "\r\nHit any key to return to system\r\n"
      "[^^]*<status:1 modes:same left:>\r?\n$");
  for (const auto& key : keys) {
    SCOPED_TRACE(key.name);
    const console_run run = run_at_console(key.first, key.rest);
    EXPECT_TRUE(std::regex_search(run.output, redirected)) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, at_console)) << run.output;
    EXPECT_EQ(run.output.find("[A"), std::string::npos) << "the key was echoed or left over";
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
  }
}

// A byte that comes once the wait has stopped reading, but before the modes
// are back, is no key for the shell: the restore drops it. strace holds the
// program for a second after the drain's poll has found nothing more, and
// the byte comes then (strace stops the program at those calls only). Only
// a native program shows strace its own calls:
// under an emulator the test is left out.
#ifndef KESTROVAN_PROGRAM_EMULATED
TEST(KeyWaitAtTheConsole, DropsWhatComesAfterTheDrain) {
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  const console_run run = run_at_console(
      "a", "",
      {"strace", "-f", "--seccomp-bpf", "-o", "/dev/null", "-e", "trace=poll,ppoll", "-e", "inject=poll,ppoll:delay_exit=1000000:when=1"},
      "b");
  EXPECT_TRUE(std::regex_search(run.output, std::regex("<status:1 modes:same left:>\r?\n$"))) << run.output;
}
#endif

// Both streams must be the terminal that the run controls: a terminal that is
// not its controlling one (a run under setsid) may be the shell's again.
TEST(UserAtConsole, NeedsBothStreamsToBeTheControllingTerminal) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  const int file = open("/dev/null", O_RDWR | O_CLOEXEC);
  const struct {
    const char* name;
    int input, output;
    bool controlling;
    bool at_console;
  } cases[] = {
      {"the controlling terminal", slave, slave, true, true},
      {"input redirected", file, slave, true, false},
      {"output redirected", slave, file, true, false},
      {"a terminal that is not the controlling one", slave, slave, false, false},
  };
  for (const auto& c : cases) {
    const int found =
        in_terminal_session(master, slave, c.controlling, [&] { return user_at_console({c.input, c.output}) ? 1 : 0; });
    EXPECT_EQ(found, c.at_console ? 1 : 0) << c.name;
  }
  close(file);
  close(slave);
  close(master);
}

// The wait for input or a continue ends when the wait itself fails, here on a
// descriptor that is not open.
TEST(InputBeforeContinue, AFailingWaitEndsTheWait) {
  const pid_t child = fork();
  if (child == 0) {
    const terminal_session session(-1);
    const int closed = dup(0);
    close(closed);
    _exit(input_before_continue(closed, continue_count()) ? 0 : 1);
  }
  child_process waited(child);
  ASSERT_TRUE(waited.ended_within(10s));
  EXPECT_EQ(waited.status(), 0);
}

}  // namespace
}  // namespace kestrovan
