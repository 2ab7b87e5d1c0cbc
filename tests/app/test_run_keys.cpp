// The keys of a run: Space pauses and resumes, Right takes one step while paused, H shows
// a readout over the window (never in the back buffer), Ctrl+C copies the frame and
// Ctrl+Q closes the window.
#include <QClipboard>
#include <QGroupBox>
#include <QPushButton>
#include <chrono>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "Chart.h"
#include "ChartPainter.h"
#include "StateDigest.h"
#include "FieldView.h"
#include "StringGrid.h"
#include "TBitmap.h"
#include "fMain.h"

namespace {

constexpr int Deadline = 20000;  // ms; only a failing test waits that long
// Time for a loop that ignored the pause to take many steps; a working pause takes none,
// however long this is.
constexpr int Linger = 20;

// A copy of the buffer's pixels as they are now.
QImage AsImage(const TBitmap& buffer) { return FrameImage(buffer).copy(); }

QImage Field(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32).copy(0, 0, 800, 600); }

// Runs the stages one after another, each a little after the last, all inside the run.
void RunStages(std::vector<std::function<void()>> stages, std::size_t next = 0) {
  if (next >= stages.size()) return;
  QTimer::singleShot(Linger, [stages, next] {
    stages[next]();
    RunStages(stages, next + 1);
  });
}

// The lines of the readout over the field.
QStringList OverlayLines(TfrmMain& window) {
  return window.findChild<TFieldView*>()->Overlay();
}

}  // namespace

class TestRunKeys : public QObject {
  Q_OBJECT

private slots:
  void init() { ResetWorldGlobals(); }

  void keysOfARun() {
    TfrmMain w;
    w.show();
    // Shortcuts such as Ctrl+Q reach the active window only.
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // Through the window, as the system delivers keys: shortcuts first, then the widget
    // with the focus.
    auto press = [&](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      QTest::keyClick(w.windowHandle(), static_cast<Qt::Key>(key), modifiers);
    };

    std::uint64_t stepsWhilePaused = 0, stepsAfterRight = 0, stepsAfterResume = 0;
    bool pausedBySpace = false;
    QImage bufferBeforeReadout, bufferWithReadout, windowWithReadout, copied;
    constexpr std::uint64_t pauseAt = 5;
    TAtPass pause(w, pauseAt, [&] {
      press(Qt::Key_Space);
      pausedBySpace = w.Paused();
      RunStages({
          [&] {
            stepsWhilePaused = w.StepsTaken();
            press(Qt::Key_Right);
          },
          [&] {
            stepsAfterRight = w.StepsTaken();
            bufferBeforeReadout = AsImage(*w.BackBuffer);
            press(Qt::Key_H);
          },
          [&] {
            windowWithReadout = w.grab().toImage();
            bufferWithReadout = AsImage(*w.BackBuffer);
            press(Qt::Key_C, Qt::ControlModifier);
            copied = QGuiApplication::clipboard()->image();
            press(Qt::Key_Space);
          },
          [&] {
            stepsAfterResume = w.StepsTaken();
            press(Qt::Key_Q, Qt::ControlModifier);
          },
      });
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);

    QVERIFY(pausedBySpace);
    QCOMPARE(stepsWhilePaused, pauseAt);
    QCOMPARE(stepsAfterRight, pauseAt + 1);
    QVERIFY(stepsAfterResume > stepsAfterRight);
    // Ctrl+Q went the way of the close box.
    QVERIFY(!w.isVisible());

    // The readout is on the window, not in the frame.
    QCOMPARE(bufferWithReadout, bufferBeforeReadout);
    QVERIFY(Field(windowWithReadout) != bufferWithReadout);
    QCOMPARE(Field(windowWithReadout).copy(400, 300, 400, 300),
             bufferWithReadout.copy(400, 300, 400, 300));
    // The copied frame is the back buffer, 800 x 600, without the readout.
    QCOMPARE(copied.size(), QSize(800, 600));
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32), bufferWithReadout);
  }

  // - and + (with Shift or from the keypad too) choose the pace; the readout says it, and
  // a steady pace still takes its steps.
  void plusAndMinusChooseThePace() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      QTest::keyClick(w.windowHandle(), key, modifiers);
    };
    std::vector<int> paces;
    QStringList overlayLater;
    TAtPass atPass(w, 3, [&] {
      for (const auto& [key, modifiers] :
           std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
               {Qt::Key_Minus, Qt::NoModifier}, {Qt::Key_Minus, Qt::KeypadModifier},
               {Qt::Key_Plus, Qt::ShiftModifier}, {Qt::Key_Plus, Qt::KeypadModifier},
               {Qt::Key_Minus, Qt::ControlModifier}}) {
        press(key, modifiers);
        paces.push_back(w.Pace());
      }
      for (int i = 0; i < 6; ++i) press(Qt::Key_Minus);
      press(Qt::Key_H);
    });
    // Two steps later, at the slowest pace.
    TAtPass later(w, 5, [&] {
      overlayLater = OverlayLines(w);
      w.close();
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    QCOMPARE(paces, (std::vector<int>{480, 240, 480, 0, 0}));
    QCOMPARE(w.Pace(), 15);
    QVERIFY2(overlayLater.contains(QStringLiteral("pace: 15 steps/s")),
             qPrintable(overlayLater.join(QStringLiteral(" | "))));
  }

  void gShowsAndHidesTheChart_data() {
    QTest::addColumn<bool>("slow");
    QTest::newRow("quick steps, run by the window itself") << false;
    QTest::newRow("slow steps, run on the stepper's thread") << true;
  }

  // G shows the chart over the field, on the window only: the frame, and so the run, stay
  // as they are; G again gives the field back. The census follows the steps wherever they
  // run.
  void gShowsAndHidesTheChart() {
    QFETCH(bool, slow);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    if (slow) {
      w.StepWorld = [](TGrid& world) {
        world.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      };
    }
    std::uint64_t chartLastStep = 0;
    const QRect box(ChartPlace, ChartSize);
    QImage shownWithChart, bufferWithChart, shownWithout, bufferWithout;
    TAtPass showIt(w, 3, [&] { QTest::keyClick(w.windowHandle(), Qt::Key_G); });
    TAtPass look(w, 300, [&] {
      chartLastStep = w.ChartLastStep();
      shownWithChart = Shown(w).copy(box);
      bufferWithChart = AsImage(*w.BackBuffer).copy(box);
      QTest::keyClick(w.windowHandle(), Qt::Key_G);
    });
    constexpr std::uint64_t passes = 301;
    std::uint64_t digest = 0;
    TAtPass lookAgain(w, passes, [&] {
      shownWithout = Shown(w).copy(box);
      bufferWithout = AsImage(*w.BackBuffer).copy(box);
      digest = StateDigest(*w.Grid);
      w.close();
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);

    // The legend's swatches are in the palette's colours, and the chart hides the field.
    int swatchPixels = 0, fieldPixels = 0;
    for (int y = 0; y < box.height(); ++y)
      for (int x = 0; x < box.width(); ++x) {
        const QRgb pixel = shownWithChart.pixel(x, y) & 0xFFFFFF;
        swatchPixels += std::count(TChart::Colours.begin(), TChart::Colours.end(), pixel);
        fieldPixels += pixel == (bufferWithChart.pixel(x, y) & 0xFFFFFF) && pixel != 0;
      }
    QCOMPARE(chartLastStep, std::uint64_t{296});
    QVERIFY2(swatchPixels >= 4 * 100, qPrintable(QString::number(swatchPixels)));
    QCOMPARE(fieldPixels, 0);
    QCOMPARE(shownWithout, bufferWithout);

    ResetWorldGlobals();
    TGrid plain;
    for (std::uint64_t i = 0; i < passes; ++i) plain.Step();
    QCOMPARE(digest, StateDigest(plain));
  }

  void quitBeforeTheRun() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(w.windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(w.Closing);
    QVERIFY(!w.isVisible());
    QVERIFY(w.Grid == nullptr);
  }

  // While another window counts as active, the shortcut is not matched and Ctrl+Q comes as
  // a key press: it still closes the window, before the run and during it.
  void quitWhileAnotherWindowIsActive() {
    for (const bool duringTheRun : {false, true}) {
      ResetWorldGlobals();
      TfrmMain w;
      QWidget other;
      w.show();
      other.show();
      other.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&other));
      const auto quit = [&] { QTest::keyClick(w.windowHandle(), Qt::Key_Q, Qt::ControlModifier); };
      if (duringTheRun) {
        TAtPass atPass(w, 3, quit);
        w.butGo->click();
        QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
      } else {
        quit();
      }
      QVERIFY2(!w.isVisible(), duringTheRun ? "during the run" : "before the run");
    }
  }

  // Before the run the keys of a run belong to the table: typed into the current cell.
  void runKeysLeaveTheTableAlone() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.grdSettings->setFocus();
    w.grdSettings->setCurrentCell(1, 2);
    QTest::keyClick(w.windowHandle(), Qt::Key_H);
    QTest::keyClick(w.windowHandle(), Qt::Key_Space);
    QCOMPARE(w.grdSettings->Cell(2, 1), QStringLiteral("h "));
    QVERIFY(!w.Paused());
    QVERIFY(w.gbSettings->isVisible());
    QVERIFY(w.Grid == nullptr);
  }
};

TOLVESSA_TEST_MAIN(TestRunKeys)
#include "test_run_keys.moc"
