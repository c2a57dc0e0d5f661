// The tool program with a terminal as its standard output: decoding to "-" would fill the screen
// with picture bytes, so it refuses with one line and exit status 1.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

TEST(ToolTerminal, DecodeToATerminalIsRefused) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int slave = open(terminal.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) _exit(126);
    dup2(slave, 1);  // standard output on the terminal
    dup2(slave, 2);  // and the message with it, to read it back
    close(slave);
    close(master);
    execl(OVIDRAX_TOOL_PROGRAM, "ovidrax", "decode", "clip.avi", "-", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);

  std::string said;
  char buffer[256];
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;) said.append(buffer, got);
  close(master);
  EXPECT_NE(said.find("standard output is a terminal"), std::string::npos) << said;
}

}  // namespace
