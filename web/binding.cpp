// The page's way into the program: the settings table's texts, storing the table with the
// window's conversions and messages, a world made from it, its steps, its frame, its digest
// and its census. Every rule stays in sim/, gfx/ and the conversions; the page only shows.
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Census.h"
#include "ErrorText.h"
#include "StateDigest.h"
#include "TBitmap.h"
#include "convert.h"
#include "uGrid.h"

using emscripten::val;

namespace {

constexpr int ReduxColumn = 1;
constexpr int NumberColumn = 2;
constexpr int Columns = 3;
constexpr int Rows = 1 + static_cast<int>(ElementCount);

// The page is one program start: one table, one world, one back buffer.
struct TRun {
  std::unique_ptr<TGrid> Grid;
  TBitmap BackBuffer{FieldWidth, FieldHeight};
  // The frame as the canvas takes it: bytes R, G, B, A.
  std::vector<std::uint8_t> Rgba = std::vector<std::uint8_t>(4u * FieldWidth * FieldHeight);
};

TRun& Run() {
  static TRun run;
  return run;
}

char Separator(const std::string& separator) { return separator.size() == 1 ? separator[0] : '.'; }

// "" when the action went through, else what the error report says.
template <class Action>
std::string Report(Action&& action) {
  try {
    action();
    return {};
  } catch (const std::exception& error) {
    return ErrorReportText(error);
  }
}

template <class Strings>
val ToArray(const Strings& strings) {
  val array = val::array();
  for (const std::string& s : strings) array.call<void>("push", s);
  return array;
}

std::vector<std::string> Lines(const std::vector<TFormulaCount>& census) {
  std::vector<std::string> lines;
  for (const TFormulaCount& entry : census)
    lines.push_back(entry.Formula + " " + std::to_string(entry.Count));
  return lines;
}

// The filled table, row after row, as the window fills it.
val TableCells(const std::string& separator) {
  std::vector<std::string> cells(Columns * Rows);
  cells[0] = "Symbol";
  cells[ReduxColumn] = "Redux";
  cells[NumberColumn] = "Number";
  for (std::size_t i = 0; i < ElementCount; ++i) {
    const std::size_t row = (i + 1) * Columns;
    cells[row] = AtomModels[i].Symbol;
    cells[row + ReduxColumn] = ReduxCellText(AtomModels[i].Redux, Separator(separator));
    cells[row + NumberColumn] = IntToStr(AtomModels[i].Number);
  }
  return ToArray(cells);
}

// reduxAndCounts: the eight editable cells, Redux then Number of each row. Each value is
// stored as soon as it converts, as OK does in the window.
std::string StoreTable(val reduxAndCounts, const std::string& separator) {
  return Report([&] {
    for (std::size_t i = 0; i < ElementCount; ++i) {
      const auto redux = reduxAndCounts[2 * i].as<std::string>();
      const auto count = reduxAndCounts[2 * i + 1].as<std::string>();
      AtomModels[i].Redux = StoreAsSingle(StrToFloat(redux, Separator(separator)));
      AtomModels[i].Number = StrToInt(count);
    }
  });
}

std::string CreateWorld() {
  return Report([] { Run().Grid = std::make_unique<TGrid>(); });
}

std::string Step(int count) {
  return Report([count] {
    for (int i = 0; i < count; ++i) Run().Grid->Step();
  });
}

// Paints the world into the back buffer and returns its pixels as a view into memory that
// stays valid until the next call into the module.
val Draw() {
  TRun& run = Run();
  run.Grid->Draw(run.BackBuffer);
  std::uint8_t* out = run.Rgba.data();
  for (int y = 0; y < FieldHeight; ++y) {
    for (int x = 0; x < FieldWidth; ++x, out += 4) {
      const TColor colour = run.BackBuffer.Pixel(x, y);
      out[0] = static_cast<std::uint8_t>(colour);
      out[1] = static_cast<std::uint8_t>(colour >> 8);
      out[2] = static_cast<std::uint8_t>(colour >> 16);
      out[3] = 0xFF;
    }
  }
  return val(emscripten::typed_memory_view(run.Rgba.size(), run.Rgba.data()));
}

std::string Digest() {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, StateDigest(*Run().Grid));
  return text;
}

double AtomCount() { return static_cast<double>(Run().Grid->Atoms.Count()); }

val Census() { return ToArray(Lines(TakeCensus(*Run().Grid))); }

val Commonest(int count) {
  return ToArray(Lines(MostCommon(TakeCensus(*Run().Grid), static_cast<std::size_t>(count))));
}

}  // namespace

EMSCRIPTEN_BINDINGS(tolvessa) {
  emscripten::constant("fieldWidth", FieldWidth);
  emscripten::constant("fieldHeight", FieldHeight);
  emscripten::function("tableCells", &TableCells);
  emscripten::function("storeTable", &StoreTable);
  emscripten::function("createWorld", &CreateWorld);
  emscripten::function("step", &Step);
  emscripten::function("draw", &Draw);
  emscripten::function("digest", &Digest);
  emscripten::function("atomCount", &AtomCount);
  emscripten::function("census", &Census);
  emscripten::function("commonest", &Commonest);
}
