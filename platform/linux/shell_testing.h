// A testing hook for ShellExecuteA: with a hook set, a URL that passes ShellExecuteA's checks
// (verb null or "open", scheme http:, https: or mailto:, no control characters or spaces) is
// handed to the hook instead of being opened with xdg-open. A refused URL never reaches it.
#pragma once

// Receives the URL exactly as passed to ShellExecuteA. Returning true stands for a successful
// launch (ShellExecuteA answers a value above 32), false for a failed one (32 or less).
using ShellOpenHook = bool (*)(const char* url);

// Sets the hook, or restores real launching with nullptr. Returns the previous hook.
ShellOpenHook SetShellOpenHookForTesting(ShellOpenHook hook);
