// SPDX-License-Identifier: BSD-2-Clause
// Ctrl-C and termination requests, handled safely for a signal handler: the first asks the run
// to stop (the command finishes what it has on its normal path), the second aborts at once,
// removing only paths registered beforehand, and exits with 128 + the signal number.
#pragma once

#include <string>

void InstallInterruptHandling();
// 0 while no stop was asked; the signal number (SIGINT, SIGTERM) after the first.
int StopSignal();
// Around a read that may wait (on a pipe): a stop in between makes the read return early. After
// BeginBlockingRead, StopSignal() is checked before reading, so no stop is missed.
void BeginBlockingRead();
void EndBlockingRead();

// Paths the abort removes (files, or empty folders); a slot number, -1 when all are taken.
int RegisterAbortRemoval(const std::string& path);
void UnregisterAbortRemoval(int slot);
