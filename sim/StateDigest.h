// A fingerprint of a world's whole state, for golden runs: any change of one bit of a
// position or velocity, of a cell, a bond or a ring link changes it.
#pragma once

#include <cstdint>

#include "uGrid.h"

std::uint64_t StateDigest(const TGrid& grid);
