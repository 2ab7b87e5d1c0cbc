/*
 * Keeps a sliding window of censuses in a ring and turns it into one line of counts for each
 * leading formula. Each added census updates running totals over the window, from which the
 * leaders are then ranked anew. The series are built on request from the ring, oldest sample
 * first.
 */
#include "Chart.h"

#include <algorithm>
#include <utility>

#include "uGrid.h"

void TChart::Sample(std::uint64_t step, const TGrid& grid) {
  // The first sample is taken whatever its step, so a chart begun between multiples still has a
  // starting point.
  if (samples_.empty() || step % SampleEvery == 0) Add(step, TakeCensus(grid));
}

void TChart::Add(std::uint64_t step, std::vector<TFormulaCount> census) {
  for (const TFormulaCount& entry : census) totals_[entry.Formula] += entry.Count;
  if (samples_.size() < SamplesKept) {
    samples_.push_back({step, std::move(census)});
  } else {
    // Once the ring is full, next_ is the oldest slot; until then it stays 0.
    TSample& oldest = samples_[next_];
    for (const TFormulaCount& entry : oldest.Census) {
      const auto total = totals_.find(entry.Formula);
      if ((total->second -= entry.Count) == 0) totals_.erase(total);
    }
    oldest = {step, std::move(census)};
    next_ = (next_ + 1) % SamplesKept;
  }
  Rank();
}

void TChart::Rank() {
  std::vector<std::pair<std::string, long long>> ranked(totals_.begin(), totals_.end());
  const auto top =
      ranked.begin() + static_cast<std::ptrdiff_t>(std::min(SeriesShown, ranked.size()));
  // Equal totals are ordered by formula, so ties cannot make the ranking flicker.
  std::partial_sort(ranked.begin(), top, ranked.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  ranked.erase(top, ranked.end());

  std::array<bool, SeriesShown> taken{};
  std::vector<std::pair<std::string, std::size_t>> shown;
  for (const auto& entry : ranked) {
    const std::string& formula = entry.first;
    const auto before = std::find_if(shown_.begin(), shown_.end(),
                                     [&](const auto& kept) { return kept.first == formula; });
    // SeriesShown, one past the last colour, marks a newcomer; a formula already shown keeps its
    // colour.
    const std::size_t colour = before != shown_.end() ? before->second : SeriesShown;
    if (colour < SeriesShown) taken[colour] = true;
    shown.emplace_back(formula, colour);
  }
  // Newcomers take the colours the formulas that left gave up, in palette order.
  for (auto& [formula, colour] : shown) {
    if (colour < SeriesShown) continue;
    colour = static_cast<std::size_t>(std::find(taken.begin(), taken.end(), false) - taken.begin());
    taken[colour] = true;
  }
  shown_ = std::move(shown);
}

std::uint64_t TChart::FirstStep() const { return samples_.empty() ? 0 : Oldest().Step; }

std::uint64_t TChart::LastStep() const {
  if (samples_.empty()) return 0;
  // The newest sample sits just before next_, cyclically: with 5 samples and next_ 2, (2 + 5 - 1)
  // % 5 = 1.
  return samples_[(next_ + samples_.size() - 1) % samples_.size()].Step;
}

std::vector<TChartSeries> TChart::Series() const {
  std::vector<TChartSeries> series;
  for (const auto& [formula, colour] : shown_) {
    TChartSeries line{formula, colour, {}};
    line.Counts.reserve(samples_.size());
    for (std::size_t i = 0; i < samples_.size(); ++i) {
      const std::vector<TFormulaCount>& census = samples_[(next_ + i) % samples_.size()].Census;
      // The binary search needs each census sorted by Formula.
      const auto entry = std::lower_bound(
          census.begin(), census.end(), formula,
          [](const TFormulaCount& e, const std::string& f) { return e.Formula < f; });
      line.Counts.push_back(entry != census.end() && entry->Formula == formula ? entry->Count : 0);
    }
    series.push_back(std::move(line));
  }
  return series;
}
