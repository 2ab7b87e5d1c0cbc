// The program itself with a clock, for counting the steps of the visible window: once the
// run has taken its first step it waits WARM ms (1000), counts the steps over SPAN ms
// (5000), prints the steps per second and closes the window. KEYS, when given, are typed
// into the window as the first step is seen, one character a key ("g" shows the chart,
// "-" slows the pace one notch). It reads only the window's step count and sends it plain
// keys, so the same source builds against an older tree's window library too.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "TApplication.h"
#include "fMain.h"

namespace {
qint64 Setting(const char* name, qint64 otherwise) {
  const char* text = std::getenv(name);
  return text != nullptr ? std::atoll(text) : otherwise;
}
}  // namespace

int main(int argc, char* argv[]) {
  TApplication application(argc, argv);
  auto window = std::make_unique<TfrmMain>();
  frmMain = window.get();
  window->show();
  const qint64 warm = Setting("WARM", 1000), span = Setting("SPAN", 5000);
  QElapsedTimer clock;
  std::uint64_t start = 0;
  enum { Settings, Warming, Counting, Done } stage = Settings;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    TfrmMain& w = *window;
    if (stage == Settings && w.StepsTaken() > 0) {
      for (const char* key = std::getenv("KEYS"); key != nullptr && *key != 0; ++key) {
        const QString text(QChar::fromLatin1(*key));
        QKeyEvent press(QEvent::KeyPress, QChar::toUpper(text[0].unicode()), Qt::NoModifier, text);
        QCoreApplication::sendEvent(&w, &press);
      }
      clock.start();
      stage = Warming;
    } else if (stage == Warming && clock.elapsed() >= warm) {
      start = w.StepsTaken();
      clock.start();
      stage = Counting;
    } else if (stage == Counting && clock.elapsed() >= span) {
      const std::uint64_t steps = w.StepsTaken() - start;
      const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
      std::printf("%llu steps in %.3f s: %.0f steps/s\n", static_cast<unsigned long long>(steps),
                  seconds, static_cast<double>(steps) / seconds);
      std::fflush(stdout);
      stage = Done;
      w.close();
    }
  });
  poll.start(10);
  return application.exec();
}
