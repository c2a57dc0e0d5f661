// The tool's commands. Each takes the arguments after its name and returns the exit status;
// errors are printed as one line on standard error.
#pragma once

#include <string>
#include <vector>

int RunEncode(const std::vector<std::string>& args);
int RunDecode(const std::vector<std::string>& args);
int RunInfo(const std::vector<std::string>& args);
int RunVerify(const std::vector<std::string>& args);
// Dispatches argv[1] to a command; prints the overview for --help or no command.
int RunTool(const std::vector<std::string>& args);

// "ovidrax: <text>" on standard error; returns the exit status to use (1).
int ReportError(const std::string& text);
