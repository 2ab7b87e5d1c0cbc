// The chart of the chemistry: how many molecules of each of the commonest formulas the world
// held over the last few thousand steps, from a census every few steps. The front ends draw
// what this keeps; the census is taken between steps and never reaches into one.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Census.h"

class TGrid;

// One line of the chart: a formula and its counts, one per sample kept, oldest first.
struct TChartSeries {
  std::string Formula;
  // Into TChart::Colours; a formula keeps its colour for as long as it stays on the chart.
  std::size_t Colour;
  std::vector<int> Counts;
};

class TChart {
public:
  static constexpr std::uint64_t SampleEvery = 8;
  static constexpr std::size_t SamplesKept = 512;  // the last 4,096 steps
  static constexpr std::size_t SeriesShown = 6;
  // 0xRRGGBB, told apart on black and with the common kinds of colour blindness (the
  // palette of Okabe and Ito).
  static constexpr std::array<std::uint32_t, SeriesShown> Colours{
      0xE69F00, 0x56B4E9, 0x009E73, 0xF0E442, 0xCC79A7, 0xD55E00};
  // A front end redraws a shown chart this often, not at every frame.
  static constexpr double RefreshMs = 100;

  // Takes the census when the world has taken a number of steps the chart samples at: the
  // first the chart sees (a fresh world's 0, or the step a saved run was opened at), and
  // every SampleEvery steps.
  void Sample(std::uint64_t step, const TGrid& grid);
  // A census of the world after `step` steps, sorted by formula as TakeCensus sorts it.
  void Add(std::uint64_t step, std::vector<TFormulaCount> census);

  std::size_t Samples() const { return samples_.size(); }
  // The steps of the oldest and the newest sample kept; 0 without samples.
  std::uint64_t FirstStep() const;
  std::uint64_t LastStep() const;
  // The SeriesShown formulas with the most molecules summed over the samples kept, most
  // first, equal sums in formula order.
  std::vector<TChartSeries> Series() const;

private:
  struct TSample {
    std::uint64_t Step;
    std::vector<TFormulaCount> Census;
  };
  const TSample& Oldest() const { return samples_[next_ % samples_.size()]; }
  void Rank();

  // A ring: once full, next_ is the oldest sample, the one the next sample replaces.
  std::vector<TSample> samples_;
  std::size_t next_ = 0;
  std::map<std::string, long long> totals_;
  // The formulas on the chart, most first, each with its colour.
  std::vector<std::pair<std::string, std::size_t>> shown_;
};
