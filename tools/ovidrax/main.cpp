// ovidrax: the command-line tool.
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/io/file_io.h"
#include "host/settings_override.h"
#include "tools/ovidrax/commands.h"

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
