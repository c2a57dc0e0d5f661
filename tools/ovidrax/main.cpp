// SPDX-License-Identifier: BSD-2-Clause
// ovidrax: the command-line tool.
#include <string>
#include <vector>

#include "host/settings_override.h"
#include "platform/interruption.h"
#include "tools/ovidrax/commands.h"

int main(int argc, char** argv) {
  // A first Ctrl-C or termination request stops the run, which keeps what it finished; a second
  // removes the temporary outputs and ends the process.
  InstallInterruptHandling();
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = RunTool(args);
  RemoveSettingsOverride();
  return status;
}
