// ovidrax: the command-line tool.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/ovidrax/commands.h"
#include "tools/ovidrax/file_io.h"
#include "tools/ovidrax/settings_override.h"

namespace {

// An interrupted run leaves no output under its final name and no private settings folder.
extern "C" void OnInterrupt(int signal_number) {
  AbandonAllOutputs();
  RemoveSettingsOverride();
  std::_Exit(128 + signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows as a write error
#endif
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = RunTool(args);
  RemoveSettingsOverride();
  return status;
}
