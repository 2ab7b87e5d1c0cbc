#include "StateDigest.h"

#include <cstring>

namespace {

// FNV-1a, 64 bits, fed with little 32-bit words.
class TFnv {
public:
  void Add(std::uint32_t word) {
    for (int byte = 0; byte < 4; ++byte) {
      hash_ ^= (word >> (8 * byte)) & 0xFFu;
      hash_ *= 0x100000001B3ull;
    }
  }
  // memcpy, not std::bit_cast, which Emscripten's standard library lacks.
  void Add(float value) {
    std::uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    Add(word);
  }
  void Add(std::int32_t value) { Add(static_cast<std::uint32_t>(value)); }
  std::uint64_t Value() const { return hash_; }

private:
  std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

}  // namespace

std::uint64_t StateDigest(const TGrid& grid) {
  TFnv fnv;
  auto indexOf = [&](const TAtom* atom) {
    return atom == nullptr ? -1 : static_cast<std::int32_t>(grid.IndexOf(*atom));
  };
  fnv.Add(static_cast<std::uint32_t>(grid.Atoms.Count()));
  for (const TAtom& atom : grid.Atoms) {
    fnv.Add(atom.X);
    fnv.Add(atom.Y);
    fnv.Add(atom.VX);
    fnv.Add(atom.VY);
    fnv.Add(atom.CellX);
    fnv.Add(atom.CellY);
    fnv.Add(indexOf(atom.NextInMolecule()));
    for (const TAtom* partner : atom.Bonds()) fnv.Add(indexOf(partner));
  }
  return fnv.Value();
}
