#include "RunState.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

TRunKey RunKeyOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, TRunKey>, 10> keys{{
      {"Space", TRunKey::Pause},
      {"Right", TRunKey::Step},
      {"H", TRunKey::Readout},
      {"G", TRunKey::Chart},
      {"+", TRunKey::Faster},
      {"-", TRunKey::Slower},
      {"Ctrl+C", TRunKey::CopyFrame},
      {"Ctrl+S", TRunKey::SaveRun},
      {"Ctrl+O", TRunKey::OpenRun},
      {"Ctrl+N", TRunKey::NewRun},
  }};
  for (const auto& [keyName, key] : keys)
    if (keyName == name) return key;
  return TRunKey::None;
}

bool TRunState::Press(TRunKey key) {
  if (key == TRunKey::None || closing_) return false;
  if (key == TRunKey::NewRun && NewRunAllowed()) {
    newRunAsked_ = true;
    return true;
  }
  // A saved run can be opened in place of the settings, of a run, or of one an error ended.
  if (key == TRunKey::OpenRun) return true;
  if (!worldBuilt_ || over_ || newRunAsked_) return false;
  switch (key) {
    case TRunKey::Pause:
      paused_ = !paused_;
      // A step asked for before a pause or a resume is forgotten: Right then Space in one
      // batch pauses without a step, and a step asked for, resumed and paused again is not
      // taken after the pause.
      stepAsked_ = false;
      // The time paused is no time of the pace.
      RestartSchedule();
      break;
    case TRunKey::Step:
      // A running run takes its next step anyway and forgets the request as it begins.
      stepAsked_ = true;
      break;
    case TRunKey::Readout:
      readoutShown_ = !readoutShown_;
      break;
    case TRunKey::Chart:
      chartShown_ = !chartShown_;
      break;
    case TRunKey::Faster:
      paceIndex_ = std::min(paceIndex_ + 1, SteadyRates.size());
      RestartSchedule();
      break;
    case TRunKey::Slower:
      paceIndex_ = paceIndex_ == 0 ? 0 : paceIndex_ - 1;
      RestartSchedule();
      break;
    case TRunKey::CopyFrame:
    case TRunKey::SaveRun:
    case TRunKey::OpenRun:
    case TRunKey::NewRun:
    case TRunKey::None:
      break;
  }
  return true;
}

int TRunState::Pace() const {
  return paceIndex_ < SteadyRates.size() ? SteadyRates[paceIndex_] : EveryFrame;
}

std::uint64_t TRunState::ScheduledBy(double nowMs) const {
  // Step k of the schedule falls due k / rate seconds after its start, the first at once.
  const double elapsed = std::max(nowMs - scheduleMs_, 0.0);
  return static_cast<std::uint64_t>(std::floor(elapsed * Pace() / 1000.0)) + 1;
}

int TRunState::StepsDue(double nowMs) {
  if (over_ || closing_ || newRunAsked_) return 0;
  if (paused_) return stepAsked_ ? 1 : 0;
  if (Pace() == EveryFrame) return 1;
  if (!scheduled_) {
    scheduled_ = true;
    scheduleMs_ = nowMs;
    scheduleStep_ = stepsTaken_;
  }
  const std::uint64_t taken = stepsTaken_ - scheduleStep_;
  const std::uint64_t scheduled = ScheduledBy(nowMs);
  if (scheduled <= taken) return 0;
  const auto mostBehind = static_cast<std::uint64_t>(std::ceil(Pace() * MostLagMs / 1000.0));
  if (scheduled - taken > mostBehind) {
    scheduleMs_ = nowMs;
    scheduleStep_ = stepsTaken_;
    return 1;
  }
  return static_cast<int>(scheduled - taken);
}

std::optional<double> TRunState::NextStepDueMs() const {
  if (over_ || closing_ || newRunAsked_ || paused_ || Pace() == EveryFrame || !scheduled_)
    return std::nullopt;
  const std::uint64_t taken = stepsTaken_ - scheduleStep_;
  return scheduleMs_ + static_cast<double>(taken) * 1000.0 / Pace();
}

void TRunState::StepBegun() {
  ++stepsTaken_;
  stepAsked_ = false;
  if (stepsTaken_ == pauseAfter_) paused_ = true;
}
