// SPDX-License-Identifier: BSD-2-Clause
// The platform services the driver calls, as our own layer provides them outside Windows.
// Behaviour follows the platform's where the driver depends on it; where the platform keeps
// state of its own (the Windows directory, the console, dialogs), this layer says what it uses.
#pragma once

#include "platform/linux/win_records.h"

// Private-profile files. A bare file name lives in $XDG_CONFIG_HOME/ovidrax/ (by default
// ~/.config/ovidrax/), standing in for the Windows directory; an absolute path is used as is
// (its folder is not made). Refused (reads give the default, writes fail): relative paths with a
// slash, anything with "..", a backslash or a control character, file names starting with '.'.
// Section and key names compare without regard to ASCII case, trimmed of spaces and tabs; the first
// section, and the first key in it, count. A value reads as its leading decimal integer ("5abc" is
// 5); a missing file, section, key or number gives the default.
UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT default_value, LPCSTR file);
// The trimmed value of a key (the default when it is absent) into buffer, cut to size - 1
// characters and always terminated; returns the characters copied. Section and key must be given.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_value, LPSTR buffer,
                               DWORD size, LPCSTR file);
// Writes key=value, keeping every other line of the file in place. A null value deletes the key;
// a null key deletes the section. The folder is made on the first write (mode 0700); the file is
// replaced atomically (synced temporary file, then rename) under a lock on the folder. Fails for
// names or values that would break the file's lines (line breaks, '=' in a key, ']' in a section).
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);

// Module and process. A null module names the executable (from /proc/self/exe); any other module
// fails. Returns the length copied; a name that does not fit is truncated to size - 1 characters
// and terminated, and the answer is size, as on the platform; 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// Console: standard error stands in for the console window. STD_OUTPUT_HANDLE and the error
// handle both name it; AllocConsole always succeeds and the screen buffer size is accepted and
// ignored.
BOOL AllocConsole();
HANDLE GetStdHandle(DWORD which);
BOOL SetConsoleScreenBufferSize(HANDLE console, COORD size);
BOOL WriteConsoleA(HANDLE console, const void* text, DWORD length, LPDWORD written,
                   LPVOID reserved);

// Default handling of installable-driver messages: 1 for DRV_LOAD, DRV_FREE, DRV_ENABLE,
// DRV_DISABLE, DRV_INSTALL and DRV_REMOVE, 0 for everything else.
LRESULT DefDriverProc(DWORD_PTR driver_id, HDRVR driver, UINT message, LPARAM lparam1,
                      LPARAM lparam2);

// Text. MultiByteToWideChar knows CP_ACP (taken as Latin-1), 28591 and 20127; lstrcmpiA folds
// ASCII letters only.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length,
                        LPWSTR destination, int destination_length);
int lstrcmpiA(LPCSTR a, LPCSTR b);

// Modal dialogs (see platform/linux/dialog_standin.h for how they run here).
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND parent, DLGPROC procedure,
                        LPARAM init_param);
BOOL EndDialog(HWND handle, INT_PTR result);
BOOL CheckDlgButton(HWND handle, int id, UINT check);
UINT IsDlgButtonChecked(HWND handle, int id);

// Shell: opens a URL or a document with the desktop's default handler (xdg-open, started with
// posix_spawnp, not waited for), never through a shell. Only verb null or "open", and http:,
// https: and mailto: URLs without spaces or control characters or the absolute name of an
// existing regular file without control characters; above 32 on success, 32 or less on failure.
// Tests can observe the name instead (platform/linux/shell_testing.h).
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show);
