// SPDX-License-Identifier: BSD-2-Clause
// The tool program started as a child process, for the tests of what only a whole process shows
// (signals, terminals, pipes): its standard input, output and error are given descriptors.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

// Starts "ovidrax ARGS..." with in, out and err (-1: this process's own) as descriptors 0, 1
// and 2; the descriptors in unused (the other ends of pipes) are closed in the child.
inline pid_t StartToolProgram(const std::vector<std::string>& args, int in, int out, int err,
                              std::initializer_list<int> unused = {}) {
  std::vector<std::string> all = {"ovidrax"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  const int wanted[3] = {in, out, err};
  for (int fd = 0; fd < 3; ++fd)
    if (wanted[fd] >= 0) dup2(wanted[fd], fd);
  for (int fd : wanted)
    if (fd > 2) close(fd);
  for (int fd : unused) close(fd);
  execv(OVIDRAX_TOOL_PROGRAM, argv.data());
  _exit(127);
}

// Everything read from fd up to its end; fd is closed.
inline std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

// Waits for the child; its exit status, or -1 when a signal ended it.
inline int WaitForExit(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
