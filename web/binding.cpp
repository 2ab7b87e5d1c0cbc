// The page's way into the run core, run inside the page's worker: the settings table's
// texts, storing them, a world built from them, its passes, keys, frame, readout and digest,
// and runs saved and opened.
// Every rule lives in the core; this file only converts between it and JavaScript.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/val.h>

#include <cinttypes>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "Census.h"
#include "Chart.h"
#include "ErrorText.h"
#include "Readout.h"
#include "RunLink.h"
#include "RunState.h"
#include "SettingsTable.h"
#include "Snapshot.h"
#include "StateDigest.h"
#include "TBitmap.h"
#include "uGrid.h"

using emscripten::val;

namespace {

// Steps of one frame stop once they have taken this long, so the worker reads the page's
// keys between frames; a slow world takes fewer steps a frame, never another run.
constexpr double StepBudgetMs = 12;

// The page is one program start: one table, one world, one back buffer.
struct TPageRun {
  TAtomModelTable Table = BuiltInAtomModels;
  std::unique_ptr<TGrid> Grid;
  TRunState State;
  TReadout Readout;
  TChart Chart;
  double ChartSentMs = 0;
  TBitmap BackBuffer{FieldWidth, FieldHeight};
  // The frame as the canvas takes it: bytes R, G, B, A.
  std::vector<std::uint8_t> Rgba = std::vector<std::uint8_t>(4u * FieldWidth * FieldHeight);
};

TPageRun& Run() {
  static TPageRun run;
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

val CellsOf(const TTableTexts& texts) {
  val cells = val::array();
  for (const auto& row : texts.Texts) cells.call<void>("push", ToArray(row));
  return cells;
}

TTableTexts TextsOf(const val& cells) {
  TTableTexts texts;
  for (int r = 0; r < TableRows; ++r)
    for (int c = 0; c < TableColumns; ++c) texts.Cell(c, r) = cells[r][c].as<std::string>();
  return texts;
}

// The filled table, with a link's texts put in as if typed; `refused` says why a link's
// list did not go in.
val Table(const std::string& separator, const val& counts, const val& redux) {
  TTableTexts texts = FilledTable(BuiltInAtomModels, Separator(separator));
  const std::string countText = counts.isString() ? counts.as<std::string>() : "";
  const std::string reduxText = redux.isString() ? redux.as<std::string>() : "";
  const std::string refused = FillFromLink(counts.isString() ? &countText : nullptr,
                                           redux.isString() ? &reduxText : nullptr,
                                           Separator(separator), texts);
  val result = val::object();
  result.set("cells", CellsOf(texts));
  result.set("refused", refused);
  result.set("busyLine", TReadout::BusyLines(0).front());
  return result;
}

// OK: `refused` is the error report's text, else `query` is the link of the table stored.
val StoreCells(const val& cells, const std::string& separator, double pauseAfter) {
  TPageRun& run = Run();
  const std::string refused =
      Report([&] { StoreTable(TextsOf(cells), Separator(separator), run.Table); });
  val result = val::object();
  result.set("refused", refused);
  if (refused.empty()) {
    result.set("query", LinkQuery(run.Table));
    run.State.PauseAfter(static_cast<std::uint64_t>(pauseAfter));
  }
  return result;
}

// `refused` says why the world could not be built; `newRun` whether Ctrl+N is taken now;
// `busyLine` what shows while the first step lasts.
val CreateWorld() {
  TPageRun& run = Run();
  const std::string refused = Report([&] { run.Grid = BuildWorld(run.Table); });
  if (refused.empty()) {
    run.State.WorldBuilt();
    run.Chart.Sample(0, *run.Grid);
  } else {
    run.State.Fail();
  }
  val result = val::object();
  result.set("refused", refused);
  result.set("newRun", run.State.NewRunAllowed());
  result.set("busyLine", TReadout::BusyLines(1).front());
  return result;
}

void DrawFrame() {
  TPageRun& run = Run();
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
}

// The chart's lines as the page draws them: formulas, colours and counts, oldest first.
val ChartOf(const TChart& chart) {
  val result = val::object();
  result.set("firstStep", static_cast<double>(chart.FirstStep()));
  result.set("lastStep", static_cast<double>(chart.LastStep()));
  result.set("samplesKept", static_cast<double>(TChart::SamplesKept));
  val series = val::array();
  for (const TChartSeries& line : chart.Series()) {
    val entry = val::object();
    entry.set("formula", line.Formula);
    char colour[8];
    std::snprintf(colour, sizeof colour, "#%06X",
                  static_cast<unsigned>(TChart::Colours.at(line.Colour)));
    entry.set("colour", std::string(colour));
    // Copied into an array of JavaScript's own: a view into memory lives only until the
    // next call into the module.
    entry.set("counts", val::global("Int32Array")
                            .new_(val(emscripten::typed_memory_view(line.Counts.size(),
                                                                     line.Counts.data()))));
    series.call<void>("push", entry);
  }
  result.set("series", series);
  return result;
}

// `chartNow` sends a shown chart whether or not it is time to refresh it.
val StateOf(bool drawn, const std::string& fault, bool chartNow = false) {
  TPageRun& run = Run();
  const TRunState& state = run.State;
  val result = val::object();
  result.set("stepsTaken", static_cast<double>(state.StepsTaken()));
  result.set("paused", state.Paused());
  result.set("over", state.Over());
  result.set("pace", state.Pace());
  result.set("newRun", state.NewRunAllowed());
  result.set("fault", fault);
  result.set("busyLine", TReadout::BusyLines(state.StepsTaken() + 1).front());
  if (state.ReadoutShown() && !state.Over() && run.Grid) {
    run.Readout.Update(emscripten_get_now(), state.StepsTaken(), *run.Grid, !state.Paused());
    result.set("readout", ToArray(run.Readout.Lines(state.Paused(), state.Pace())));
  }
  result.set("chartShown", state.ChartShown() && !state.Over());
  const double now = emscripten_get_now();
  if (state.ChartShown() && !state.Over() && run.Grid &&
      (chartNow || now - run.ChartSentMs >= TChart::RefreshMs)) {
    result.set("chart", ChartOf(run.Chart));
    run.ChartSentMs = now;
  }
  // A view into memory that stays valid until the next call into the module.
  if (drawn) result.set("pixels", val(emscripten::typed_memory_view(run.Rgba.size(), run.Rgba.data())));
  return result;
}

// One pass: the steps the pace has made due, within the budget, then the frame when a step
// was taken or `redraw` asks for one. Steps the budget leaves are due at the next pass. At
// full speed a step is always due, so the pass steps until its budget is spent: the most
// steps the machine takes between two display refreshes.
val Pass(bool redraw) {
  TPageRun& run = Run();
  TRunState& state = run.State;
  const double now = emscripten_get_now();
  const double budgetEnd = now + StepBudgetMs;
  bool stepped = false;
  const std::string fault = Report([&] {
    while (state.StepsDue(now) > 0) {
      state.StepBegun();
      stepped = true;
      run.Grid->Step();
      run.Chart.Sample(state.StepsTaken(), *run.Grid);
      if (emscripten_get_now() > budgetEnd) break;
    }
  });
  if (!fault.empty()) {
    state.Fail();
    return StateOf(false, fault);
  }
  const bool draw = (stepped || redraw) && run.Grid;
  if (draw) DrawFrame();
  return StateOf(draw, "");
}

// A key of the run by its name; `handled` is false when it is none, or the run takes none.
val Press(const std::string& name) {
  const TRunKey key = RunKeyOf(name);
  const bool handled = Run().State.Press(key);
  val result = StateOf(false, "", handled && key == TRunKey::Chart);
  result.set("handled", handled);
  return result;
}

// Ctrl+S: the run's bytes, which the page offers as a download, and the step it stands after.
val SaveRun() {
  TPageRun& run = Run();
  const std::vector<std::uint8_t> bytes = SnapshotBytes(*run.Grid, run.State.StepsTaken());
  val result = val::object();
  result.set("bytes", val::global("Uint8Array").new_(emscripten::typed_memory_view(bytes.size(), bytes.data())));
  result.set("step", static_cast<double>(run.State.StepsTaken()));
  return result;
}

// A saved run's bytes, read from the file the page was given: the run goes on from it, in
// place of the table, of the run or of one an error ended, and its frame is drawn. `refused`
// is the report's text, naming the file, when it is refused; the run then stays as it was.
val OpenRun(const val& bytes, const std::string& fileName, double pauseAfter) {
  TPageRun& run = Run();
  std::vector<std::uint8_t> data(bytes["length"].as<std::size_t>());
  val(emscripten::typed_memory_view(data.size(), data.data())).call<void>("set", bytes);
  std::string refused;
  try {
    TResumedRun resumed = OpenSnapshot(data.data(), data.size());
    run.Grid = std::move(resumed.Grid);
    run.Table = AtomModels;
    run.State.PauseAfter(static_cast<std::uint64_t>(pauseAfter));
    run.State.WorldOpened(resumed.Step);
    run.Readout = TReadout();
    // The chart starts afresh at the opened step.
    run.Chart = TChart();
    run.Chart.Sample(resumed.Step, *run.Grid);
  } catch (const ESnapshotError& why) {
    refused = OpenRefusalText(fileName, why.what());
  } catch (const std::exception& error) {
    refused = ErrorReportText(error);
  }
  if (!refused.empty()) {
    val result = StateOf(false, "");
    result.set("refused", refused);
    return result;
  }
  DrawFrame();
  val result = StateOf(true, "");
  result.set("refused", "");
  return result;
}

std::string Digest() {
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, StateDigest(*Run().Grid));
  return text;
}

val Census() {
  std::vector<std::string> lines;
  for (const TFormulaCount& entry : TakeCensus(*Run().Grid))
    lines.push_back(entry.Formula + " " + std::to_string(entry.Count));
  return ToArray(lines);
}

// The world's next `steps` steps as fast as they go, timed here inside the module as the
// native side of tests/web/speed.mjs times its own: the milliseconds and the digest after
// them. For measuring only: the run's state does not see these steps.
val TimeSteps(double steps) {
  TPageRun& run = Run();
  const double start = emscripten_get_now();
  for (double taken = 0; taken < steps; ++taken) run.Grid->Step();
  val result = val::object();
  result.set("ms", emscripten_get_now() - start);
  result.set("digest", Digest());
  return result;
}

}  // namespace

EMSCRIPTEN_BINDINGS(tolvessa) {
  emscripten::constant("fieldWidth", FieldWidth);
  emscripten::constant("fieldHeight", FieldHeight);
  emscripten::function("table", &Table);
  emscripten::function("storeTable", &StoreCells);
  emscripten::function("createWorld", &CreateWorld);
  emscripten::function("pass", &Pass);
  emscripten::function("press", &Press);
  emscripten::function("saveRun", &SaveRun);
  emscripten::function("openRun", &OpenRun);
  emscripten::function("digest", &Digest);
  emscripten::function("census", &Census);
  emscripten::function("timeSteps", &TimeSteps);
}
