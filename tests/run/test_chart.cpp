// The chart's model: a ring of census samples, the commonest formulas over it, their
// colours and their series, as both front ends draw them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Chart.h"
#include "SettingsTable.h"

namespace {

std::vector<std::string> Formulas(const TChart& chart) {
  std::vector<std::string> formulas;
  for (const TChartSeries& series : chart.Series()) formulas.push_back(series.Formula);
  return formulas;
}

std::vector<std::size_t> Colours(const TChart& chart) {
  std::vector<std::size_t> colours;
  for (const TChartSeries& series : chart.Series()) colours.push_back(series.Colour);
  return colours;
}

// A ring of 512: once full, each sample replaces the oldest, in its sums too.
TEST(Chart, KeepsTheLastSamplesOldestFirst) {
  TChart chart;
  EXPECT_EQ(chart.FirstStep(), 0u);
  EXPECT_TRUE(chart.Series().empty());
  // More than twice round the ring.
  constexpr int added = 1100;
  for (int k = 0; k < added; ++k)
    chart.Add(8u * k, {{"H", k + 1}, {k % 2 == 0 ? "H2" : "O", 1}});
  const int first = added - static_cast<int>(TChart::SamplesKept);
  EXPECT_EQ(chart.Samples(), TChart::SamplesKept);
  EXPECT_EQ(chart.FirstStep(), 8u * first);
  EXPECT_EQ(chart.LastStep(), 8u * (added - 1));
  const std::vector<TChartSeries> series = chart.Series();
  ASSERT_EQ(series.size(), 3u);
  EXPECT_EQ(series[0].Formula, "H");
  ASSERT_EQ(series[0].Counts.size(), TChart::SamplesKept);
  for (std::size_t i = 0; i < series[0].Counts.size(); ++i)
    ASSERT_EQ(series[0].Counts[i], first + 1 + static_cast<int>(i)) << i;
  // H2 and O alternate, each absent from every other sample: a count of 0 there.
  EXPECT_EQ(std::vector<int>(series[1].Counts.begin(), series[1].Counts.begin() + 4),
            (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(series[1].Formula, "H2") << "equal sums in formula order";
}

// The commonest by the sum over the samples kept: a formula whose samples have all left
// the ring leaves the chart, and only six are shown.
TEST(Chart, ShowsTheSixFormulasWithTheMostMoleculesOverTheSamplesKept) {
  TChart chart;
  chart.Add(0, {{"CH4", 3}, {"H", 100}, {"H2O", 2}, {"HNO", 1}, {"N", 4}, {"O", 5}, {"O2", 6}});
  EXPECT_EQ(Formulas(chart), (std::vector<std::string>{"H", "O2", "O", "N", "CH4", "H2O"}));
  for (std::size_t k = 1; k < TChart::SamplesKept; ++k) chart.Add(8 * k, {{"H2", 1}, {"O", 1}});
  // H: 100; H2: 511; O: 5 + 511.
  EXPECT_EQ(Formulas(chart), (std::vector<std::string>{"O", "H2", "H", "O2", "N", "CH4"}));
  chart.Add(8 * TChart::SamplesKept, {{"H2", 1}, {"O", 1}});
  EXPECT_EQ(Formulas(chart), (std::vector<std::string>{"H2", "O"}));

  TChart ties;
  ties.Add(0, {{"C", 1}, {"CH", 1}, {"H", 1}, {"H2", 1}, {"HN", 1}, {"N", 1}, {"O", 1}, {"O2", 1}});
  EXPECT_EQ(Formulas(ties), (std::vector<std::string>{"C", "CH", "H", "H2", "HN", "N"}));
}

// A formula keeps its colour while it stays on the chart, however it moves up or down; one
// that comes on takes the colour of one that left.
TEST(Chart, AFormulaKeepsItsColourWhileShown) {
  TChart chart;
  chart.Add(0, {{"A", 6}, {"B", 5}, {"C", 4}, {"D", 3}, {"E", 2}, {"F", 1}});
  EXPECT_EQ(Colours(chart), (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // Sums: F overtakes A, and G pushes E off.
  chart.Add(8, {{"B", 5}, {"C", 4}, {"D", 3}, {"F", 9}, {"G", 9}});
  EXPECT_EQ(Formulas(chart), (std::vector<std::string>{"B", "F", "G", "C", "A", "D"}));
  EXPECT_EQ(Colours(chart), (std::vector<std::size_t>{1, 5, 4, 2, 0, 3}));
}

TEST(Chart, SamplesTheFreshWorldAndEveryEighthStep) {
  TChart chart;
  const std::unique_ptr<TGrid> world = BuildWorld(BuiltInAtomModels);
  for (std::uint64_t step = 0; step <= 17; ++step) chart.Sample(step, *world);
  EXPECT_EQ(chart.Samples(), 3u);
  EXPECT_EQ(chart.FirstStep(), 0u);
  EXPECT_EQ(chart.LastStep(), 16u);
  EXPECT_EQ(Formulas(chart), (std::vector<std::string>{"H", "O", "C", "N"}));
  EXPECT_EQ(chart.Series()[0].Counts, (std::vector<int>{32, 32, 32}));
  // A chart that starts at a saved run's step takes its census there first.
  TChart opened;
  for (std::uint64_t step = 13; step <= 17; ++step) opened.Sample(step, *world);
  EXPECT_EQ(opened.Samples(), 2u);
  EXPECT_EQ(opened.FirstStep(), 13u);
  EXPECT_EQ(opened.LastStep(), 16u);
  AtomModels = BuiltInAtomModels;
  RandomState = 0;
}

}  // namespace
