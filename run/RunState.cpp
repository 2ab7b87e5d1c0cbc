#include "RunState.h"

#include <algorithm>
#include <array>
#include <utility>

TRunKey RunKeyOf(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, TRunKey>, 8> keys{{
      {"Space", TRunKey::Pause},
      {"Right", TRunKey::Step},
      {"H", TRunKey::Readout},
      {"+", TRunKey::Faster},
      {"-", TRunKey::Slower},
      {"Ctrl+C", TRunKey::CopyFrame},
      {"Ctrl+S", TRunKey::SaveRun},
      {"Ctrl+O", TRunKey::OpenRun},
  }};
  for (const auto& [keyName, key] : keys)
    if (keyName == name) return key;
  return TRunKey::None;
}

bool TRunState::Press(TRunKey key) {
  if (key == TRunKey::None || closing_) return false;
  // A saved run can be opened in place of the settings, of a run, or of one an error ended.
  if (key == TRunKey::OpenRun) return true;
  if (!worldBuilt_ || over_) return false;
  switch (key) {
    case TRunKey::Pause:
      paused_ = !paused_;
      // A step asked for before a pause or a resume is forgotten: Right then Space in one
      // batch pauses without a step, and a step asked for, resumed and paused again is not
      // taken after the pause.
      stepAsked_ = false;
      break;
    case TRunKey::Step:
      // A running run takes its next step anyway and forgets the request as it begins.
      stepAsked_ = true;
      break;
    case TRunKey::Readout:
      readoutShown_ = !readoutShown_;
      break;
    case TRunKey::Faster:
      if (!paced_) return false;
      stepsPerFrame_ = std::min(2 * stepsPerFrame_, MaxStepsPerFrame);
      break;
    case TRunKey::Slower:
      if (!paced_) return false;
      stepsPerFrame_ = std::max(stepsPerFrame_ / 2, 1);
      break;
    case TRunKey::CopyFrame:
    case TRunKey::SaveRun:
    case TRunKey::OpenRun:
    case TRunKey::None:
      break;
  }
  return true;
}

int TRunState::StepsDue() const {
  if (over_ || closing_) return 0;
  if (paused_) return stepAsked_ ? 1 : 0;
  return stepsPerFrame_;
}

void TRunState::StepBegun() {
  ++stepsTaken_;
  stepAsked_ = false;
  if (stepsTaken_ == pauseAfter_) paused_ = true;
}
