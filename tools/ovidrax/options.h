// SPDX-License-Identifier: BSD-2-Clause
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
// "N", "N/D" (or "N:D") as given, or a decimal as an exact reduced fraction ("12.5" is 25/2),
// the television rates "23.976", "29.97" and "59.94" as 24000/1001, 30000/1001, 60000/1001.
bool ParseRate(const std::string& text, std::uint32_t* num, std::uint32_t* den);
// num/den in lowest terms (den not 0).
void ReduceFraction(std::uint64_t* num, std::uint64_t* den);
bool ParseCount(const std::string& text, std::uint64_t* value);
// "A-B", "A-" (to the end) or "A" (one frame); B inclusive.
bool ParseRange(const std::string& text, std::uint64_t* first, std::uint64_t* last);
// The default bound (MB) on the pictures and buffers of a run: at 1920x1080, larger bounds ran
// no faster (tool benchmark) and only held more memory.
inline constexpr std::uint64_t kDefaultMemoryMb = 256;
// The most threads a run takes (--threads above it is refused).
inline constexpr std::uint64_t kMaxThreads = 1024;
// A --threads value: 1 to kMaxThreads (0 is refused with the reason: leaving the option out means
// all cores).
bool ParseThreads(const std::string& text, std::uint64_t* value, std::string* error);
// The number of threads to run: the count --threads gave, all cores when it is 0 (or absent).
int ThreadCount(std::uint64_t requested);

// The options that take a value, with the form their value takes: the one error text of each,
// "bad NAME 'VALUE' (FORM)", for every command that takes it.
struct ValueOption {
  const char* name;
  const char* form;
};
inline constexpr ValueOption kValueOptions[] = {
    {"--size", "WxH"},
    {"--rate", "N, N/D or a decimal"},
    {"--frames", "A-B, A- or A"},
    {"--memory", "MB, 1 or more"},
    {"--segment-limit", "65536 .. 2147483648"},
};
// The error text of a bad value of one of kValueOptions.
std::string BadValueText(const std::string& name, const std::string& value);

// Each reads its option into the values when it is given and leaves them as they are when not;
// false with the option's error text.
bool ReadSizeOption(const ParsedArguments& p, std::uint32_t* width, std::uint32_t* height,
                    std::string* error);
bool ReadRateOption(const ParsedArguments& p, std::uint32_t* num, std::uint32_t* den,
                    std::string* error);
bool ReadFramesOption(const ParsedArguments& p, std::uint64_t* first, std::uint64_t* last,
                      std::string* error);
bool ReadMemoryOption(const ParsedArguments& p, std::uint64_t* mb, std::string* error);
bool ReadSegmentLimitOption(const ParsedArguments& p, std::uint64_t* bytes, std::string* error);
// --threads: ParseThreads's reasons.
bool ReadThreadsOption(const ParsedArguments& p, std::uint64_t* value, std::string* error);

// --format avi (in any case): encode's name for its output's kind.
bool NamesAvi(const std::string& format);
// Encode's output: a folder is refused, and so is a file name not ending in .avi unless
// format_avi (--format avi) says an AVI file is wanted under that name. Standard output ("-"),
// devices, FIFOs and sockets take any name.
bool CheckAviOutputName(const std::string& path, bool format_avi, std::string* error);
