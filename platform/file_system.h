// SPDX-License-Identifier: BSD-2-Clause
// The tool's file system and process surface, the same on Linux and Windows: 64-bit positions,
// what kind of object a path names, exclusive creation of temporary files, rename and removal,
// terminals, process ids, and the removal of stale leftovers of earlier runs that were killed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

bool SeekFile(std::FILE* file, std::uint64_t offset);
std::uint64_t TellFile(std::FILE* file);
// The size of a regular file, or -1 for pipes, devices and errors.
std::int64_t RegularFileSize(std::FILE* file);
// Reads of an open regular file at given offsets, past the stream's buffer, so that several
// threads may read their own parts at once while the stream is read on: the reads neither move
// the stream's position nor depend on it (on Windows they go through a second handle of the
// file, with a position of its own). False when the file cannot be read so.
struct PositionedReads {
  std::intptr_t handle = -1;
};
bool OpenPositionedReads(std::FILE* file, PositionedReads* reads);
void ClosePositionedReads(PositionedReads* reads);
// Reads up to size bytes at offset: the count read (short only at the end of the file), or -1
// on an error.
std::int64_t ReadFileAt(const PositionedReads& reads, std::uint64_t offset, void* buffer,
                        std::size_t size);
void SetBinaryMode(std::FILE* file);
bool IsTerminal(std::FILE* file);
// The width of the terminal file is on, in columns; 0 when it is none or does not say.
int TerminalColumns(std::FILE* file);

enum class PathKind {
  kMissing,
  kRegular,
  kDirectory,
  kDevice,  // a character device: written straight into, never replaced
  kPipe,    // a FIFO or socket: the same, and it cannot seek
  kOther,
};
// The kind of what path names, following symbolic links (a dangling link is kMissing).
PathKind KindOfPath(const std::string& path);
bool IsSymbolicLink(const std::string& path);
// The path a chain of symbolic links ends at (the path itself when it is no link); false for a
// loop or an unreadable link. The end need not exist.
bool FinalLinkTarget(const std::string& path, std::string* target);
// A name of a descriptor the process already has open (/dev/stdout, /dev/fd/N): written
// straight into, whatever it leads to, as renaming over it would leave the descriptor behind.
bool NamesOpenDescriptor(const std::string& path);
// The permission bits of an existing file, or -1.
int PermissionsOf(const std::string& path);

// Creates path, failing when anything (a file, a link, a dangling link) already has the name
// (*name_taken is then true). The new file gets exactly mode, or with mode -1 what a new file
// gets (0666 narrowed by the umask). Opened for reading and writing.
std::FILE* CreateExclusiveFile(const std::string& path, int mode, bool* name_taken,
                               std::string* error);
// Opens an existing device, FIFO or socket for writing, without creating or truncating.
std::FILE* OpenStreamForWriting(const std::string& path, std::string* error);
// Renames from over to (replacing a regular file there).
bool RenameOver(const std::string& from, const std::string& to, std::string* error);
bool RemoveFile(const std::string& path);

int CurrentProcessId();
// False only when no process has the id (a live process of another user counts as alive).
bool ProcessIsAlive(int pid);
// The temporary folder: $TMPDIR when it is an absolute path, else /tmp (Windows: GetTempPath).
std::string TemporaryFolder();
// The folder part of a path ("." for a bare name), and the name part.
std::string FolderOf(const std::string& path);
std::string NameOf(const std::string& path);

// Removes the leftovers of earlier runs that were killed: entries of folder named
// "<prefix><pid>" or "<prefix><pid>-<anything>" whose process no longer exists and that belong
// to this user. A folder is removed with what it holds (a few levels deep; links inside are
// removed, never followed). A link under such a name is left alone. Nothing else is touched.
// Returns the number of entries removed.
int RemoveStaleLeftovers(const std::string& folder, const std::string& prefix);
