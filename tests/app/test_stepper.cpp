// The stepper's thread outlives a stepper dropped in the middle of a step: the step ends
// unseen, and nobody is called back, since whoever would be woken may be gone.
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "SettingsTable.h"
#include "Stepper.h"

class TestStepper : public QObject {
  Q_OBJECT

private slots:
  void aDroppedStepperNeverCallsBack() {
    struct TGate {
      std::mutex mutex;
      std::condition_variable opened;
      bool entered = false, open = false;
    };
    auto gate = std::make_shared<TGate>();
    auto callbacks = std::make_shared<std::atomic<int>>(0);
    // Held by the step, so by the thread: it goes once the thread has ended.
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> threadAlive = token;

    auto stepper = std::make_unique<TStepper>(
        BuildWorld(BuiltInAtomModels),
        [gate, token = std::move(token)](TGrid& world) {
          world.Step();
          std::unique_lock lock(gate->mutex);
          gate->entered = true;
          gate->opened.notify_all();
          gate->opened.wait(lock, [&] { return gate->open; });
        },
        [callbacks] { ++*callbacks; });
    stepper->Start();
    {
      std::unique_lock lock(gate->mutex);
      gate->opened.wait(lock, [&] { return gate->entered; });
    }
    stepper.reset();
    {
      std::lock_guard lock(gate->mutex);
      gate->open = true;
      gate->opened.notify_all();
    }
    QTRY_VERIFY_WITH_TIMEOUT(threadAlive.expired(), 20000);
    QCOMPARE(callbacks->load(), 0);
  }

  // Kept, the same stepper calls back after each job.
  void aKeptStepperCallsBackAfterEachJob() {
    auto callbacks = std::make_shared<std::atomic<int>>(0);
    TStepper stepper(BuildWorld(BuiltInAtomModels), [](TGrid& world) { world.Step(); },
                     [callbacks] { ++*callbacks; });
    for (int job = 1; job <= 3; ++job) {
      stepper.Start();
      QVERIFY(stepper.WaitFor(std::chrono::milliseconds(20000)));
      stepper.Collect();
      QTRY_COMPARE_WITH_TIMEOUT(callbacks->load(), job, 20000);
    }
  }
};

QTEST_GUILESS_MAIN(TestStepper)
#include "test_stepper.moc"
