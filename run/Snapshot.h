// A run saved between two steps, as bytes, and a run resumed from them: the world after the
// step, that step's number, and nothing else. Files are the front ends' business; this is
// the one reading and writing of the bytes, so that a run saved anywhere resumes anywhere.
//
// The bytes, every field little-endian (floats as their IEEE bits), in this order:
//   the header, kept by every format:
//     8  magic "TOLVESSA"
//     4  format (1)
//     8  length of the whole snapshot in bytes
//     4  CRC-32 (as zlib and PNG compute it) of every byte but these four
//   format 1:
//     8  the step the world stands after
//     4  the random source
//     4  elements (4), then per element: symbol (4 bytes, NUL-padded), valence, Redux,
//        radius, colour, count (4 bytes each)
//     4  atoms, then per atom: X, Y, VX, VY, cell column, cell row (4 bytes each), element
//        (1 byte), next atom of its ring, the partner in each of the 5 slots (4 bytes
//        each, all ones for a free slot)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "WorldState.h"
#include "uGrid.h"

inline constexpr std::uint32_t SnapshotFormat = 1;
inline constexpr std::size_t SnapshotHeaderBytes = 24;
inline constexpr std::size_t SnapshotBytesBeforeAtoms = 140;
inline constexpr std::size_t SnapshotBytesPerAtom = 49;

// Bytes that are no snapshot this program can resume; the message says what is wrong with
// them, as a clause: "it is cut short (...)".
class ESnapshotError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct TSavedRun {
  TWorldState World;
  std::uint64_t Step = 0;
};

struct TResumedRun {
  std::unique_ptr<TGrid> Grid;
  std::uint64_t Step = 0;
};

// The world as it stands after step `step`, with the random source as it stands now.
std::vector<std::uint8_t> SnapshotBytes(const TGrid& grid, std::uint64_t step);

// Reads and checks the bytes; throws ESnapshotError for anything but a whole, undamaged
// snapshot of a format this program reads.
TSavedRun ReadSnapshot(const std::uint8_t* bytes, std::size_t size);
// ReadSnapshot, then the world built from it. Throws ESnapshotError, building nothing and
// changing nothing, for a snapshot refused.
TResumedRun OpenSnapshot(const std::uint8_t* bytes, std::size_t size);

// Writes the length and the checksum into the header of bytes that hold the rest.
void SealSnapshot(std::vector<std::uint8_t>& bytes);
// CRC-32 as zlib and PNG compute it.
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0);

// What the window and the page report for a snapshot that cannot be opened.
std::string OpenRefusalText(const std::string& fileName, const std::string& why);
