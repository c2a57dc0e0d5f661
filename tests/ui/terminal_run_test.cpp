// SPDX-License-Identifier: BSD-2-Clause
// The ui tests run on a terminal, as `make test` from a shell does: they finish on their own,
// with no test waiting on the keyboard. The other tests of this program run again as a child
// whose standard input, output and error are a pseudo-terminal that nobody types into.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "tests/terminal/pseudo_terminal.h"

namespace {

TEST(TerminalRun, UiTestsFinishOnATerminalNobodyTypesInto) {
  std::string terminal;
  const int master = OpenPseudoTerminal(&terminal);
  ASSERT_GE(master, 0);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setsid();  // the terminal becomes the child's controlling terminal
    const int slave = open(terminal.c_str(), O_RDWR);
    if (slave < 0) _exit(126);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    close(slave);
    close(master);
    execl(OVIDRAX_UI_TESTS, "ui_tests", "--gtest_filter=-TerminalRun.*",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // Drain the terminal (a full one would stop the child) until the child ends or time runs out.
  std::string said;
  int status = 0;
  bool ended = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) > 0 && (p.revents & POLLIN) != 0) {
      char buffer[4096];
      const ssize_t got = read(master, buffer, sizeof buffer);
      if (got > 0) said.append(buffer, static_cast<std::size_t>(got));
    }
    ended = waitpid(child, &status, WNOHANG) == child;
  }
  if (!ended) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  close(master);
  ASSERT_TRUE(ended) << "still running after 120 s, waiting on the terminal:\n"
                     << said.substr(said.size() > 2000 ? said.size() - 2000 : 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << said.substr(said.size() > 2000 ? said.size() - 2000 : 0);
}

}  // namespace
