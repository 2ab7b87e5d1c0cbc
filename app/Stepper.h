// Builds the world and runs its steps on a thread of its own, one job at a time and in
// order, so the window goes on answering its events however long a job takes. The world is
// shared with that thread: a stepper dropped in the middle of a job waits for nothing; the
// job runs to its end unseen, and whoever lets go of the world last frees it.
//
// A step clears and checks the floating-point fault flags itself, and those flags belong
// to the thread that runs it, so a fault is caught where it happens; its exception is
// handed back to the thread that collects the step.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "uGrid.h"

class TStepper {
public:
  using TStep = std::function<void(TGrid&)>;

  // `finished` is called on the stepper's thread after every job, until the stepper is
  // dropped; it must only wake the thread that waits. `world`, when given, is the world to
  // step; otherwise StartBuilding makes it.
  TStepper(std::shared_ptr<TGrid> world, TStep step, std::function<void()> finished);
  ~TStepper();
  TStepper(const TStepper&) = delete;
  TStepper& operator=(const TStepper&) = delete;

  // Begins building the world from this table.
  void StartBuilding(const TAtomModelTable& table);
  // Begins the next step; the job before must have been collected.
  void Start();
  // Waits up to `timeout` for the job begun last; true when it is over.
  bool WaitFor(std::chrono::milliseconds timeout);
  // Whether a job has begun and is not yet over.
  bool Running() const;
  // After a job is over: rethrows what it threw, on the calling thread.
  void Collect();
  // The world, once built or given.
  std::shared_ptr<TGrid> World() const;

private:
  struct TShared;
  static void RunSteps(const std::shared_ptr<TShared>& shared);

  std::shared_ptr<TShared> shared_;
};
