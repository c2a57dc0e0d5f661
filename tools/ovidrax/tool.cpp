// SPDX-License-Identifier: BSD-2-Clause
// Command dispatch and the tool's overview.
#include <cstdio>

#include "ovidrax_version.h"
#include "tools/ovidrax/commands.h"

namespace {

// Picks the command named by the first argument and hands the arguments after it to that command's
// function, whose return value becomes the tool's status. Help and version requests are answered
// here, before the commands are tried. The text below lists the commands and exit statuses, so it
// has to change along with them.
constexpr char kOverview[] =
    "usage: ovidrax COMMAND ...\n"
    "Lossless video compression (OVRX) of AVI files through the ovidrax codec.\n"
    "  encode IN OUT.avi       compress YUV4MPEG2, raw YUY2/UYVY/RGB24 or PPM pictures\n"
    "  decode IN.avi OUT       decompress to YUV4MPEG2, raw YUY2/UYVY/RGB24 or PPM\n"
    "  info IN.avi             streams, size, rate, frames, key frames, sizes, ratio\n"
    "  verify IN.avi [REF]     decode and check every frame (against a reference)\n"
    "ovidrax help COMMAND shows a command's options, ovidrax --version the version.\n"
    "Exit status: 0 done; 1 failed; 2 no command given; 3 cut short (the input ended inside a\n"
    "frame: the output holds every whole frame; or decode found damaged frames: the output is\n"
    "not the file's true content);\n"
    "130 or 143 stopped by Ctrl-C or SIGTERM (the output holds the frames before the stop;\n"
    "a second Ctrl-C abandons it); 141 standard output was closed by its reader.\n";

}  // namespace

// Returns the failure status so that a caller can report and leave in one statement, as RunTool
// does for an unknown command.
int ReportError(const std::string& text) {
  std::fprintf(stderr, "ovidrax: %s\n", text.c_str());
  return kExitFailed;
}

int RunTool(const std::vector<std::string>& args) {
  // "help COMMAND" is "COMMAND --help".
  if (args.size() == 2 && (args[0] == "help" || args[0] == "--help")) {
    if (args[1] == "help") return RunTool({"help"});
    return RunTool({args[1], "--help"});
  }
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // Help that was asked for is normal output; with no command at all the text goes to standard
    // error, keeping it out of piped output, and the status is kExitUsage.
    std::fputs(kOverview, args.empty() ? stderr : stdout);
    return args.empty() ? kExitUsage : kExitDone;
  }
  if (args[0] == "--version" || args[0] == "version") {
    std::printf("ovidrax %s\n", OVIDRAX_VERSION_STRING);
    return 0;
  }
  // The empty case has returned above, so begin() + 1 is valid.
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  if (args[0] == "encode") return RunEncode(rest);
  if (args[0] == "decode") return RunDecode(rest);
  if (args[0] == "info") return RunInfo(rest);
  if (args[0] == "verify") return RunVerify(rest);
  return ReportError("unknown command '" + args[0] + "' (encode, decode, info, verify)");
}
