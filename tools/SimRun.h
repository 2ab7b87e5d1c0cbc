// One headless run of tolvessa-sim.
#pragma once

#include <cstdio>

#include "CheckedOutput.h"
#include "SimOptions.h"

// Builds the world from the options (from a fresh random source) or resumes the run saved in
// --load's file, runs it, prints its states and census on out (or its census over time into
// the census file) and saves it to --save's file; returns the exit status: 0, 1 after a
// fault or a broken invariant, or 2 for a --load file refused, with the reason on err.
// Throws EOutputError, with the run stopped, when out, a frame, the census file or the saved
// run loses data.
int RunSim(const TSimOptions& options, TCheckedOutput& out, std::FILE* err);
