// SPDX-License-Identifier: BSD-2-Clause
// The tool's commands. Each takes the arguments after its name and returns the exit status;
// errors are printed as one line on standard error.
#pragma once

#include <string>
#include <vector>

// Exit statuses (the README and --help list them).
inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;  // no command given
// The run was cut short: the input ended inside a frame (the output holds the whole frames
// before it), or decode found damaged frames (written as black pictures: the output is not the
// file's true content).
inline constexpr int kExitCutShort = 3;
// Stopped by Ctrl-C or SIGTERM: 128 + the signal number (130, 143); the output holds the frames
// finished before the stop. The same status as a shell shows for a program the signal ended.
inline constexpr int kExitSignalBase = 128;
// The reader of standard output went away (a closed pipe): ended quietly, as for SIGPIPE.
inline constexpr int kExitClosedPipe = 141;

int RunEncode(const std::vector<std::string>& args);
int RunDecode(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
// Dispatches argv[1] to a command; prints the overview for --help or no command.
int RunTool(const std::vector<std::string>& args);

// "ovidrax: <text>" on standard error; returns the exit status to use (1).
int ReportError(const std::string& text);
