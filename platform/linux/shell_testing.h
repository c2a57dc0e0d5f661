// SPDX-License-Identifier: BSD-2-Clause
// A testing hook for ShellExecuteA: with a hook set, a URL or document name that passes
// ShellExecuteA's checks (verb null or "open"; scheme http:, https: or mailto: without control
// characters or spaces, or the absolute name of an existing regular file) is handed to the hook
// instead of being opened with xdg-open. A refused one never reaches it.
#pragma once

// Receives the URL exactly as passed to ShellExecuteA. Returning true stands for a successful
// launch (ShellExecuteA answers a value above 32), false for a failed one (32 or less).
using ShellOpenHook = bool (*)(const char* url);

// Sets the hook, or restores real launching with nullptr. Returns the previous hook.
ShellOpenHook SetShellOpenHookForTesting(ShellOpenHook hook);
