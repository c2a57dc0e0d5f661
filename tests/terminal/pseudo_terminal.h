// SPDX-License-Identifier: BSD-2-Clause
// A pseudo-terminal for tests that need a terminal: the master side, and the name of the
// terminal a child opens as its standard streams.
#pragma once

#include <fcntl.h>
#include <stdlib.h>

#include <string>

// The master descriptor, or -1; *terminal receives the terminal's name.
inline int OpenPseudoTerminal(std::string* terminal) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0) return -1;
  *terminal = ptsname(master);
  return master;
}
