// One headless run of tolvessa-sim.
#pragma once

#include <cstdio>

#include "CheckedOutput.h"
#include "SimOptions.h"

// Builds the world from the options (from a fresh random source), runs it and prints its
// states and census on out (or its census over time into the census file); returns the
// exit status: 0, or 1 after a fault or a broken invariant. Throws EOutputError, with the
// run stopped, when out, a frame or the census file loses data.
int RunSim(const TSimOptions& options, TCheckedOutput& out, std::FILE* err);
