// Command-line options shared by the commands: "--name value", "--name=value" and flags.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ParsedArguments {
  std::vector<std::string> positional;
  std::map<std::string, std::string> values;  // "--size" -> "640x480"; flags map to ""
};

// known: option names taking a value; flags: names taking none. False with the reason.
bool ParseArguments(const std::vector<std::string>& args, const std::vector<std::string>& known,
                    const std::vector<std::string>& flags, ParsedArguments* parsed,
                    std::string* error);
bool ParseSize(const std::string& text, std::uint32_t* width, std::uint32_t* height);
bool ParseRate(const std::string& text, std::uint32_t* num, std::uint32_t* den);
bool ParseCount(const std::string& text, std::uint64_t* value);
// "A-B", "A-" (to the end) or "A" (one frame); B inclusive.
bool ParseRange(const std::string& text, std::uint64_t* first, std::uint64_t* last);
// The default bound (MB) on the pictures and buffers of a run: at 1920x1080, larger bounds ran
// no faster (tool benchmark) and only held more memory.
inline constexpr std::uint64_t kDefaultMemoryMb = 256;
// A --threads value: 1 or more (0 is refused with the reason: leaving the option out means all
// cores).
bool ParseThreads(const std::string& text, std::uint64_t* value, std::string* error);
// The number of threads to run: the count --threads gave, all cores when it is 0 (or absent).
int ThreadCount(std::uint64_t requested);
