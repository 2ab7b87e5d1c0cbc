#include "Snapshot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>

#include "Platform.h"
#include "SettingsTable.h"

namespace {

constexpr std::string_view Magic = "TOLVESSA";
constexpr std::size_t CrcAt = 20;
constexpr std::size_t SymbolBytes = 4;

constexpr std::array<std::uint32_t, 256> CrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

float FloatOf(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

class TWriter {
public:
  explicit TWriter(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void U32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) U8(static_cast<std::uint8_t>(value >> shift));
  }
  void U64(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) U8(static_cast<std::uint8_t>(value >> shift));
  }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void F32(float value) { U32(Magnitude::BitsOf(value)); }

private:
  std::vector<std::uint8_t>& bytes_;
};

// Reads within bytes the length check has already admitted.
class TReader {
public:
  TReader(const std::uint8_t* bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  std::uint8_t U8() { return bytes_[at_++]; }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{U8()} << shift;
    return value;
  }
  std::uint64_t U64() {
    const std::uint64_t low = U32();
    return low | std::uint64_t{U32()} << 32;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32() { return FloatOf(U32()); }
  const std::uint8_t* Take(std::size_t count) {
    const std::uint8_t* taken = bytes_ + at_;
    at_ += count;
    return taken;
  }

private:
  const std::uint8_t* bytes_;
  std::size_t at_;
};

[[noreturn]] void Refuse(const std::string& why) { throw ESnapshotError(why); }

std::array<std::uint8_t, SymbolBytes> SymbolField(const std::string& symbol) {
  std::array<std::uint8_t, SymbolBytes> field{};
  std::memcpy(field.data(), symbol.data(), std::min(symbol.size(), SymbolBytes));
  return field;
}

std::uint32_t CrcOfAllButCrc(const std::uint8_t* bytes, std::size_t size) {
  const std::uint32_t head = Crc32(bytes, CrcAt);
  return Crc32(bytes + CrcAt + 4, size - CrcAt - 4, head);
}

// The magic, the length and the checksum: whether these are whole, undamaged bytes of a
// snapshot, in whatever format.
void CheckHeader(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) Refuse("it is empty");
  const std::size_t magicSeen = std::min(size, Magic.size());
  if (std::memcmp(bytes, Magic.data(), magicSeen) != 0) Refuse("it is not a saved Tolvessa run");
  if (size < SnapshotHeaderBytes)
    Refuse("it is cut short (it ends after " + std::to_string(size) + " bytes, within its header)");
  TReader header(bytes, Magic.size() + 4);
  const std::uint64_t length = header.U64();
  const std::uint32_t crc = header.U32();
  if (crc != CrcOfAllButCrc(bytes, size)) {
    if (size < length)
      Refuse("it is cut short (it ends after " + std::to_string(size) + " of its " +
             std::to_string(length) + " bytes)");
    Refuse("it is damaged (its checksum does not match its contents)");
  }
  if (length != size)
    Refuse("it is damaged (it has " + std::to_string(size) + " bytes, its header says " +
           std::to_string(length) + ")");
}

void ReadElements(TReader& in, TAtomModelTable& elements) {
  const std::uint32_t count = in.U32();
  if (count != ElementCount)
    Refuse("it is damaged (it has " + std::to_string(count) + " elements, not " +
           std::to_string(ElementCount) + ")");
  for (std::size_t e = 0; e < ElementCount; ++e) {
    const TAtomModel& builtIn = BuiltInAtomModels[e];
    TAtomModel& element = elements[e];
    const auto symbol = SymbolField(builtIn.Symbol);
    const bool sameSymbol = std::memcmp(in.Take(SymbolBytes), symbol.data(), SymbolBytes) == 0;
    element.Symbol = builtIn.Symbol;
    element.Valence = in.I32();
    element.Redux = in.F32();
    element.Radius = in.F32();
    element.Color = in.U32();
    element.Number = in.I32();
    // Only a Redux value and a count are ever the user's: the rest is the program's.
    const bool sameRadius = Magnitude::BitsOf(element.Radius) == Magnitude::BitsOf(builtIn.Radius);
    if (!sameSymbol || element.Valence != builtIn.Valence || !sameRadius ||
        element.Color != builtIn.Color)
      Refuse("it is damaged (its element " + std::to_string(e + 1) + " is not " +
             builtIn.Symbol + " as Tolvessa has it)");
    if (!std::isfinite(element.Redux))
      Refuse("it is damaged (the Redux value of " + builtIn.Symbol + " is not finite)");
  }
}

TAtomState ReadAtom(TReader& in) {
  TAtomState atom{};
  atom.X = in.F32();
  atom.Y = in.F32();
  atom.VX = in.F32();
  atom.VY = in.F32();
  atom.CellX = in.I32();
  atom.CellY = in.I32();
  atom.Element = in.U8();
  atom.Next = in.I32();
  for (std::int32_t& partner : atom.Bonds) partner = in.I32();
  return atom;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = CrcTable[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

void SealSnapshot(std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> fields;
  TWriter header(fields);
  header.U64(bytes.size());
  std::copy(fields.begin(), fields.end(), bytes.begin() + Magic.size() + 4);
  fields.clear();
  header.U32(CrcOfAllButCrc(bytes.data(), bytes.size()));
  std::copy(fields.begin(), fields.end(), bytes.begin() + CrcAt);
}

std::vector<std::uint8_t> SnapshotBytes(const TGrid& grid, std::uint64_t step) {
  const TWorldState state = StateOf(grid);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(SnapshotBytesBeforeAtoms + SnapshotBytesPerAtom * state.Atoms.size());
  TWriter out(bytes);
  for (const char c : Magic) out.U8(static_cast<std::uint8_t>(c));
  out.U32(SnapshotFormat);
  out.U64(0);  // the length and the checksum, once the rest is there
  out.U32(0);
  out.U64(step);
  out.U32(state.RandomState);
  out.U32(ElementCount);
  for (const TAtomModel& element : state.Elements) {
    for (const std::uint8_t byte : SymbolField(element.Symbol)) out.U8(byte);
    out.I32(element.Valence);
    out.F32(element.Redux);
    out.F32(element.Radius);
    out.U32(element.Color);
    out.I32(element.Number);
  }
  out.U32(static_cast<std::uint32_t>(state.Atoms.size()));
  for (const TAtomState& atom : state.Atoms) {
    out.F32(atom.X);
    out.F32(atom.Y);
    out.F32(atom.VX);
    out.F32(atom.VY);
    out.I32(atom.CellX);
    out.I32(atom.CellY);
    out.U8(atom.Element);
    out.I32(atom.Next);
    for (const std::int32_t partner : atom.Bonds) out.I32(partner);
  }
  SealSnapshot(bytes);
  return bytes;
}

TSavedRun ReadSnapshot(const std::uint8_t* bytes, std::size_t size) {
  CheckHeader(bytes, size);
  TReader in(bytes, Magic.size());
  const std::uint32_t format = in.U32();
  if (format > SnapshotFormat)
    Refuse("it was saved by a newer Tolvessa (format " + std::to_string(format) +
           "; this one reads format " + std::to_string(SnapshotFormat) + ")");
  if (format != SnapshotFormat) Refuse("it is damaged (format " + std::to_string(format) + " does not exist)");
  if (size < SnapshotBytesBeforeAtoms) Refuse("it is damaged (it is too short for its format)");

  in = TReader(bytes, SnapshotHeaderBytes);
  TSavedRun saved;
  saved.Step = in.U64();
  saved.World.RandomState = in.U32();
  ReadElements(in, saved.World.Elements);
  const std::uint32_t atoms = in.U32();
  if (atoms > MaxAtoms ||
      size != SnapshotBytesBeforeAtoms + SnapshotBytesPerAtom * std::size_t{atoms})
    Refuse("it is damaged (its length does not fit its " + std::to_string(atoms) + " atoms)");
  saved.World.Atoms.reserve(atoms);
  for (std::uint32_t i = 0; i < atoms; ++i) saved.World.Atoms.push_back(ReadAtom(in));
  return saved;
}

TResumedRun OpenSnapshot(const std::uint8_t* bytes, std::size_t size) {
  TSavedRun saved = ReadSnapshot(bytes, size);
  try {
    return {BuildWorld(saved.World), saved.Step};
  } catch (const EWorldStateError& impossible) {
    throw ESnapshotError(std::string("it is damaged (") + impossible.what() + ")");
  }
}

std::string OpenRefusalText(const std::string& fileName, const std::string& why) {
  return "Cannot open " + fileName + ": " + why + ".";
}
