// The model's plumbing, for its own files and for tests: not part of what the front ends
// use (uGrid.h is).
#pragma once

#include "uGrid.h"

class TDeferredRings;

// The world's regrouping of molecule rings (DeferredRings.h): React regroups through it,
// Collide opens a span of it, and tests drive spans of their own.
TDeferredRings& RingsOf(TGrid& grid);
