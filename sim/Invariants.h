// The structural invariants of bonds and molecule rings, checked from outside.
#pragma once

#include <optional>
#include <string>

#include "uGrid.h"

// Empty when all hold; otherwise a description of the first broken one: bond symmetry for
// every pair, no atom bonded to itself, slots from Valence up free, and every ring exactly
// one connected component of the bond graph, visiting each of its atoms once.
std::optional<std::string> FindBrokenInvariant(const TGrid& grid);
