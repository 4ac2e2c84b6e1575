#pragma once
// The sysop's console for the benchmarks: dialroll-console itself on a
// pseudo-terminal of its own, attached to a node of a bench home.
#include <string>

#include "bench_home.h"
#include "pty_launch.h"

// Starts `dialroll-console NODE` on a fresh pseudo-terminal (keys are
// written to and the drawing read from `master`) and waits until it shows
// the door's first prompt.
Launched AttachConsole(const BenchHome& home, const char* node);
// Waits until node NODE's socket is there.
void AwaitSocket(const BenchHome& home, const char* node);
