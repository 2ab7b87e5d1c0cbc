#include "SettingsTable.h"

TTableTexts FilledTable(const TAtomModelTable& table, char decimalSeparator) {
  TTableTexts texts;
  texts.Cell(0, 0) = "Symbol";
  texts.Cell(ReduxColumn, 0) = "Redux";
  texts.Cell(NumberColumn, 0) = "Number";
  for (std::size_t i = 0; i < ElementCount; ++i) {
    const int row = static_cast<int>(i) + 1;
    texts.Cell(0, row) = table[i].Symbol;
    texts.Cell(ReduxColumn, row) = ReduxCellText(table[i].Redux, decimalSeparator);
    texts.Cell(NumberColumn, row) = IntToStr(table[i].Number);
  }
  return texts;
}

void StoreTable(const TTableTexts& texts, char decimalSeparator, TAtomModelTable& table) {
  for (std::size_t i = 0; i < ElementCount; ++i) {
    const int row = static_cast<int>(i) + 1;
    table[i].Redux = ReduxOfText(texts.Cell(ReduxColumn, row), decimalSeparator);
    table[i].Number = StrToInt(texts.Cell(NumberColumn, row));
  }
  CheckedAtomCount(table);
}

TAtomModelTable TableOf(const std::array<std::int32_t, ElementCount>& counts,
                        const std::array<float, ElementCount>& redux) {
  TAtomModelTable table = BuiltInAtomModels;
  for (std::size_t i = 0; i < ElementCount; ++i) {
    table[i].Number = counts[i];
    table[i].Redux = redux[i];
  }
  return table;
}

std::unique_ptr<TGrid> BuildWorld(const TAtomModelTable& table) {
  // The world reads both globals as it is made, and nothing of them afterwards.
  AtomModels = table;
  RandomState = 0;
  return std::make_unique<TGrid>();
}

std::unique_ptr<TGrid> BuildWorld(const TWorldState& state) {
  // The globals become what they were for the saved world only once it stands.
  auto grid = std::make_unique<TGrid>(state);
  AtomModels = state.Elements;
  RandomState = state.RandomState;
  return grid;
}

std::optional<std::array<std::string, ElementCount>> PerElementTexts(const std::string& text) {
  std::array<std::string, ElementCount> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i < ElementCount; ++i) {
    const std::size_t comma = text.find(',', start);
    const bool last = i + 1 == ElementCount;
    if ((comma == std::string::npos) != last) return std::nullopt;
    parts[i] = text.substr(start, comma - start);
    start = comma + 1;
  }
  return parts;
}
