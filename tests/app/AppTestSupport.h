// Shared by the window tests: a main that runs the tests under our application object (its
// error report included), and a hand that answers the error report's modal box.
#pragma once

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include "TApplication.h"
#include "fMain.h"
#include "uGrid.h"

#define TOLVESSA_TEST_MAIN(TestClass)       \
  int main(int argc, char** argv) {         \
    TApplication application(argc, argv);   \
    TestClass test;                         \
    QTEST_SET_MAIN_SOURCE_PATH              \
    return QTest::qExec(&test, argc, argv); \
  }

// Watches for message boxes while it lives; notes each one and presses its OK.
class TReportCatcher : public QObject {
public:
  struct TReport {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon;
    QMessageBox::StandardButtons Buttons;
  };

  TReportCatcher() {
    connect(&poll_, &QTimer::timeout, this, &TReportCatcher::Answer);
    poll_.start(5);
  }

  QList<TReport> Reports;
  // Called while each report is still on screen, before it is answered.
  std::function<void()> WhileShown;

  QStringList Texts() const {
    QStringList texts;
    for (const TReport& report : Reports) texts << report.Text;
    return texts;
  }

private:
  void Answer() {
    QMessageBox* box = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* shown = qobject_cast<QMessageBox*>(window); shown && shown->isVisible()) box = shown;
    if (box == nullptr) return;
    Reports.append({box->windowTitle(), box->text(), box->icon(), box->standardButtons()});
    if (WhileShown) WhileShown();
    box->done(QMessageBox::Ok);
  }

  QTimer poll_;
};

// Calls an action once, from the event pump of the given pass of the run loop: it is posted
// while that pass paints its frame, so it runs inside that same pass.
class TAtPass : public QObject {
public:
  TAtPass(TfrmMain& window, std::uint64_t pass, std::function<void()> action)
      : window_(window), pass_(pass), action_(std::move(action)) {
    qApp->installEventFilter(this);
  }

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() == QEvent::Paint && !posted_ && receiver->parent() == &window_ &&
        window_.StepsTaken() == pass_) {
      posted_ = true;
      QMetaObject::invokeMethod(
          this, [this] { action_(); }, Qt::QueuedConnection);
    }
    return false;
  }

private:
  TfrmMain& window_;
  std::uint64_t pass_;
  std::function<void()> action_;
  bool posted_ = false;
};

// Holds a step back until it is opened: a world as slow as a test needs.
class TGate {
public:
  void Wait() {
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }

private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Calls an action from the event pump as soon as a condition holds, also in the middle of a
// step.
class TWhen : public QObject {
public:
  TWhen(std::function<bool()> condition, std::function<void()> action)
      : condition_(std::move(condition)), action_(std::move(action)) {
    connect(&poll_, &QTimer::timeout, this, [this] {
      if (!condition_()) return;
      poll_.stop();
      action_();
    });
    poll_.start(5);
  }

private:
  std::function<bool()> condition_;
  std::function<void()> action_;
  QTimer poll_;
};

// What the window's backing store holds, which is what reaches the screen: unlike grab(),
// which paints the window afresh, it shows what the frames actually repainted.
inline QImage Shown(QWidget& window) {
  return window.windowHandle()->screen()->grabWindow(window.winId()).toImage().convertToFormat(
      QImage::Format_RGB32);
}

// Every test starts from the program's own starting values.
inline void ResetWorldGlobals() {
  AtomModels = BuiltInAtomModels;
  RandomState = 0;
}
