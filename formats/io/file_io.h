// Files with 64-bit offsets on every platform, standard input and output in binary mode, and
// outputs written under a temporary name that only a finished run renames into place.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Reads up to size bytes; returns the count read (short only at the end of the stream or on error).
std::size_t ReadFully(std::FILE* file, void* buffer, std::size_t size);
bool WriteFully(std::FILE* file, const void* buffer, std::size_t size);
bool SeekTo(std::FILE* file, std::uint64_t offset);
std::uint64_t TellPosition(std::FILE* file);
// The size of a regular file, or nothing readable (-1) for pipes and errors.
std::int64_t FileSize(std::FILE* file);

bool PathExists(const std::string& path);
std::FILE* OpenForReading(const std::string& path);  // "-" is standard input
void SetBinaryMode(std::FILE* file);
bool IsTerminal(std::FILE* file);

// An output file written under "<path>.part-<pid>" and renamed to path by CommitOutput. "-" writes
// standard output directly. Dropping it uncommitted (Abandon, or the process ending) leaves no
// file under the final name.
struct OutputFile {
  std::string path;
  std::string temporary_path;
  std::FILE* file = nullptr;
  bool is_stdout = false;
};

// Refuses an existing path unless force; error text in *error.
bool CreateOutput(const std::string& path, bool force, OutputFile& out, std::string* error);
bool CommitOutput(OutputFile& out, std::string* error);
void AbandonOutput(OutputFile& out);
// Removes every temporary output still open: called on interruption.
void AbandonAllOutputs();
