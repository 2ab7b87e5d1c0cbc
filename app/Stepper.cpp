#include "Stepper.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "SettingsTable.h"

struct TStepper::TShared {
  std::shared_ptr<TGrid> world;
  TStep step;
  std::function<void()> finished;
  TAtomModelTable table;  // what a building job builds from

  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;    // a job was asked for and has not begun
  bool building = false;   // that job builds the world instead of stepping it
  bool running = false;    // a job was asked for and is not over
  bool dropped = false;    // the stepper is gone: end after the current step
  std::exception_ptr error;
};

TStepper::TStepper(std::shared_ptr<TGrid> world, TStep step, std::function<void()> finished)
    : shared_(std::make_shared<TShared>()) {
  shared_->world = std::move(world);
  shared_->step = std::move(step);
  shared_->finished = std::move(finished);
  // The thread holds the shared state, and with it the world, for as long as it runs.
  std::thread([shared = shared_] { RunSteps(shared); }).detach();
}

TStepper::~TStepper() {
  std::lock_guard lock(shared_->mutex);
  shared_->dropped = true;
  shared_->changed.notify_all();
}

void TStepper::StartBuilding(const TAtomModelTable& table) {
  std::lock_guard lock(shared_->mutex);
  shared_->table = table;
  shared_->started = shared_->running = shared_->building = true;
  shared_->error = nullptr;
  shared_->changed.notify_all();
}

void TStepper::Start() {
  std::lock_guard lock(shared_->mutex);
  shared_->started = shared_->running = true;
  shared_->building = false;
  shared_->error = nullptr;
  shared_->changed.notify_all();
}

std::shared_ptr<TGrid> TStepper::World() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->world;
}

bool TStepper::WaitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(shared_->mutex);
  return shared_->changed.wait_for(lock, timeout, [this] { return !shared_->running; });
}

bool TStepper::Running() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->running;
}

void TStepper::Collect() {
  std::exception_ptr error;
  {
    std::lock_guard lock(shared_->mutex);
    error = std::exchange(shared_->error, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

void TStepper::RunSteps(const std::shared_ptr<TShared>& shared) {
  std::unique_lock lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->started || shared->dropped; });
    if (shared->dropped) return;
    shared->started = false;
    const bool building = shared->building;
    std::shared_ptr<TGrid> world = shared->world;
    lock.unlock();
    std::exception_ptr error;
    try {
      if (building) {
        world = BuildWorld(shared->table);
      } else {
        shared->step(*world);
      }
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    shared->world = std::move(world);
    shared->error = error;
    shared->running = false;
    shared->changed.notify_all();
    // Under the lock: once the stepper is dropped, nobody is woken any more.
    if (!shared->dropped) shared->finished();
  }
}
