// SPDX-License-Identifier: BSD-2-Clause
// The paths an abort removes, kept in fixed slots so that a signal handler can walk them.
#pragma once

// Calls remove for every registered path; safe in a signal handler.
void ForEachAbortRemoval(void (*remove)(const char* path));
