// SPDX-License-Identifier: BSD-2-Clause
// Files with 64-bit offsets on every platform, standard input and output in binary mode, and
// outputs that never destroy what the tool did not write: a regular file is written under a
// temporary name that only a finished run renames into place; a symbolic link's target is the
// output; devices and pipes are written straight into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/file_system.h"

// Reads up to size bytes; returns the count read (short only at the end of the stream or on error).
std::size_t ReadFully(std::FILE* file, void* buffer, std::size_t size);
bool WriteFully(std::FILE* file, const void* buffer, std::size_t size);
// "write failed: REASON", the system's reason for the last write or flush that failed.
std::string WriteFailedText();
// True once a write found its reader gone (a closed pipe): the run ends quietly.
bool WriteFoundClosedPipe();
bool SeekTo(std::FILE* file, std::uint64_t offset);
std::uint64_t TellPosition(std::FILE* file);
// The size of a regular file, or nothing readable (-1) for pipes and errors.
std::int64_t FileSize(std::FILE* file);

bool PathExists(const std::string& path);
// "-" is standard input; a directory is refused (null, errno EISDIR).
std::FILE* OpenForReading(const std::string& path);

// An output. "-" is standard output. A regular file (or a link's target) is written under
// "<target>.part-<pid>" (created exclusively, with the permissions the final file gets) and
// renamed over the target by CommitOutput; dropping it uncommitted leaves nothing under the
// final name. A device or pipe is written straight into and never removed. An output patched at
// the end (OutputNeeds::seekable) that goes into a pipe, FIFO or socket, standard output or an
// open descriptor is written into a spool file "ovidrax-output-<pid>" in the temporary folder
// (created exclusively, readable by the user alone) and copied into it when committed: what
// reaches it is the finished file, and a failed run leaves nothing behind there.
struct OutputFile {
  std::string path;            // as named: every message uses it
  std::string target;          // where the output lands
  std::string temporary_path;  // empty when written straight into
  std::FILE* file = nullptr;
  bool is_stdout = false;
  int abort_slot = -1;  // the temporary file, removed by an abort
  // With a spool file (file): the stream the finished file is copied into.
  std::FILE* destination = nullptr;
};

inline constexpr char kSpoolPrefix[] = "ovidrax-output-";

struct OutputNeeds {
  bool force = false;     // an existing regular file may be replaced
  bool seekable = false;  // a file patched at the end: pipes get it through a spool file
  // Stale temporary files of killed runs beside the target are removed first (a scan of its
  // folder: one of many numbered outputs leaves it out).
  bool remove_stale = true;
};

// Error text in *error, naming path.
bool CreateOutput(const std::string& path, const OutputNeeds& needs, OutputFile& out,
                  std::string* error);
// The refusal of an output that names a folder.
std::string FolderOutputError(const std::string& path);
bool CommitOutput(OutputFile& out, std::string* error);
void AbandonOutput(OutputFile& out);
// The name prefix of the temporary files of target: stale ones (of dead runs) are removed.
std::string TemporaryPrefix(const std::string& target);
