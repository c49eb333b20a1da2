#include "platform/session.hpp"

#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <optional>

#include "written_bytes.hpp"

namespace kestrovan {
namespace {

// Whatever standard output is, an interrupt key pressed during the run does
// not stop it, nor one pressed after the session ends, on the way to the
// exit. Only on a terminal is there anything to hand back on a stop or an
// end: redirected, those signals are left alone; they are the system's again
// once the session ends.
TEST(TerminalSession, IgnoresInterruptKeysAndHandlesStopsOnlyOnATerminal) {
  const auto disposition = [](int signal_number) {
    struct sigaction current {};
    sigaction(signal_number, nullptr, &current);
    return current.sa_handler;
  };
  const int interrupts[] = {SIGINT, SIGQUIT};
  const int stops_and_ends[] = {SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT};
  for (const int signal_number : interrupts) ASSERT_EQ(disposition(signal_number), SIG_DFL) << signal_number;
  for (const int signal_number : stops_and_ends) ASSERT_EQ(disposition(signal_number), SIG_DFL) << signal_number;
  for (const bool on_terminal : {false, true}) {
    SCOPED_TRACE(on_terminal ? "on a terminal" : "redirected");
    {
      written_bytes redirected;
      int master = -1;
      int slave = -1;
      if (on_terminal) {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      }
      std::optional<terminal_session> session;
      session.emplace(on_terminal ? slave : redirected.fd());
      for (const int signal_number : interrupts) EXPECT_EQ(disposition(signal_number), SIG_IGN) << signal_number;
      for (const int signal_number : stops_and_ends) {
        const auto handler = disposition(signal_number);
        EXPECT_EQ(handler != SIG_DFL && handler != SIG_IGN, on_terminal) << signal_number;
      }
      session.reset();
      if (on_terminal) {
        close(master);
        close(slave);
      }
      for (const int signal_number : interrupts) EXPECT_EQ(disposition(signal_number), SIG_IGN) << signal_number;
      for (const int signal_number : stops_and_ends) EXPECT_EQ(disposition(signal_number), SIG_DFL) << signal_number;
    }
  }
  for (const int signal_number : interrupts) signal(signal_number, SIG_DFL);
}

}  // namespace
}  // namespace kestrovan
