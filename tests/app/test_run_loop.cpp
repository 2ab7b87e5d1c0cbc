// The run: the timer event that builds the world and loops, close requests, faults inside
// the run, and what the window shows of the back buffer.
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPushButton>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "FieldView.h"
#include "FloatFault.h"
#include "StateDigest.h"
#include "StringGrid.h"
#include "TBitmap.h"
#include "fMain.h"

namespace {

QRgb AsQRgb(TColor pixel) {
  return qRgb(static_cast<int>(pixel & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
              static_cast<int>((pixel >> 16) & 0xFF));
}

// Counts the pixels of the image that differ from what the buffer holds at the same place.
int PixelsUnlikeBuffer(const QImage& image, const TBitmap& buffer, int scale = 1) {
  int unlike = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) | 0xFF000000) != AsQRgb(buffer.Pixel(x / scale, y / scale))) ++unlike;
  return unlike;
}

bool AllBlack(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0) return false;
  return true;
}

void SetCounts(TStringGrid& grid, const QStringList& counts) {
  for (int r = 1; r <= 4; ++r) grid.SetCell(2, r, counts[r - 1]);
}

constexpr int Deadline = 20000;  // ms; only a failing test waits that long

// Pixels of the window that are not its plain face colour: in a fresh repaint, or in what
// the window holds.
int PixelsUnlikeFace(TfrmMain& window, bool shown = false) {
  const QImage image = shown ? Shown(window) : window.grab().toImage();
  const QRgb face = window.palette().color(QPalette::Window).rgb();
  int unlike = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) unlike += (image.pixel(x, y) | 0xFF000000) != face;
  return unlike;
}

}  // namespace

class TestRunLoop : public QObject {
  Q_OBJECT

private slots:
  void init() { ResetWorldGlobals(); }

  void closingBeforeTheRun() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(w.close());
    QVERIFY(w.Closing);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.BackBuffer);
    QVERIFY(!w.Grid);
    QVERIFY(!w.timerGo->isActive());
  }

  void timerEventAfterACloseRequest() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool canClose = false;
    w.FormCloseQuery(canClose);
    QVERIFY(canClose);
    w.timerGoTimer();
    QVERIFY(w.BackBuffer);
    QCOMPARE(QSize(w.BackBuffer->Width(), w.BackBuffer->Height()), QSize(800, 600));
    QCOMPARE(w.size(), QSize(800, 600));
    QVERIFY(w.Grid);
    QCOMPARE(w.Grid->Atoms.Count(), std::size_t{45});
    QCOMPARE(w.StepsTaken(), std::uint64_t{0});
  }

  // A window that cannot grow to 800 x 600 gets a buffer of the size it did get.
  void bufferOfTheSizeReadBack() {
    TfrmMain w;
    w.setMaximumSize(640, 480);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    bool canClose = false;
    w.FormCloseQuery(canClose);
    w.timerGoTimer();
    QCOMPARE(w.size(), QSize(640, 480));
    QVERIFY(w.BackBuffer);
    QCOMPARE(QSize(w.BackBuffer->Width(), w.BackBuffer->Height()), QSize(640, 480));
  }

  void closeRequestDuringTheRun_data() {
    QTest::addColumn<bool>("close");
    QTest::newRow("the window closes") << true;
    QTest::newRow("a query without a close") << false;
  }

  // The pass that handles the request is the last: the loop ends without another step.
  void closeRequestDuringTheRun() {
    QFETCH(bool, close);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    constexpr std::uint64_t passes = 25;
    TAtPass request(w, passes, [&] {
      if (close) {
        w.close();
      } else {
        bool canClose = false;
        w.FormCloseQuery(canClose);
      }
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    QCOMPARE(w.StepsTaken(), passes);
    QVERIFY(!w.timerGo->isActive());
    QCOMPARE(w.isVisible(), !close);
    QCoreApplication::processEvents();
    QCOMPARE(w.StepsTaken(), passes);
  }

  // The window shows the buffer's pixels exactly: all of it at 800 x 600, its top-left part
  // when smaller, and black beyond it when enlarged.
  void framesShowTheBuffer() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TAtPass stop(w, 10, [&] {
      bool canClose = false;
      w.FormCloseQuery(canClose);
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    const TBitmap& buffer = *w.BackBuffer;
    QCOMPARE(PixelsUnlikeBuffer(w.grab().toImage(), buffer), 0);

    w.resize(300, 200);
    QCOMPARE(PixelsUnlikeBuffer(w.grab().toImage(), buffer), 0);

    w.resize(900, 700);
    const QImage enlarged = w.grab().toImage();
    QCOMPARE(PixelsUnlikeBuffer(enlarged.copy(0, 0, 800, 600), buffer), 0);
    QVERIFY(AllBlack(enlarged, QRect(800, 0, 100, 700)));
    QVERIFY(AllBlack(enlarged, QRect(0, 600, 900, 100)));
  }

  // On a screen of twice the density, every buffer pixel becomes a crisp 2 x 2 block.
  void highDensityScreensShowTheFieldCrisp() {
    TBitmap buffer(40, 30);
    buffer.BrushColor = 0x0000FF00;
    buffer.Ellipse(3, 4, 27, 25);
    buffer.SetPixel(39, 29, 0x00FF00FF);
    QWidget parent;
    TFieldView view(&parent);
    view.SetBuffer(&buffer);
    view.resize(40, 30);
    QImage target(80, 60, QImage::Format_RGB32);
    target.setDevicePixelRatio(2);
    view.render(&target);
    target.setDevicePixelRatio(1);
    QCOMPARE(PixelsUnlikeBuffer(target, buffer, 2), 0);
  }

  void faultEndsTheRun_data() {
    QTest::addColumn<int>("faultyStep");
    QTest::newRow("in the first step, before any frame") << 1;
    QTest::newRow("in a later step") << 6;
  }

  // A fault ends the run for good: it is reported once, no step follows, the keys of a run
  // do nothing, and the next repaint shows the plain face instead of the field.
  void faultEndsTheRun() {
    QFETCH(int, faultyStep);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (faultyStep == 1) {
      // Carbon's four slots at this Redux overflow the first redox balance; 200 of them
      // on the field collide in the first step.
      w.grdSettings->SetCell(1, 2, "3e38");
      SetCounts(*w.grdSettings, {"0", "200", "0", "0"});
    } else {
      w.StepWorld = [faultyStep, steps = std::make_shared<int>(0)](TGrid& world) {
        world.Step();
        if (++*steps == faultyStep) throw EFloatFault(OverflowMessage);
      };
    }
    TReportCatcher catcher;
    // The readout is shown when the fault comes: it must go with the field.
    TAtPass readout(w, 2, [&] { QTest::keyClick(&w, Qt::Key_H); });
    w.butGo->click();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.Texts(), QStringList{"Floating point overflow."}, Deadline);
    QCOMPARE(w.StepsTaken(), std::uint64_t(faultyStep));
    QVERIFY(w.RunOver());
    QVERIFY(!w.timerGo->isActive());
    QVERIFY(!w.gbSettings->isVisible());
    QVERIFY(w.isVisible());
    QVERIFY(!w.Closing);
    QCOMPARE(PixelsUnlikeFace(w), 0);
    // The repaint that follows the error reaches the window too.
    QTRY_COMPARE_WITH_TIMEOUT(PixelsUnlikeFace(w, true), 0, Deadline);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_H, Qt::Key_Right}) QTest::keyClick(&w, key);
    QVERIFY(!w.Paused());
    QCOMPARE(PixelsUnlikeFace(w), 0);
    QCoreApplication::processEvents();
    QCOMPARE(w.StepsTaken(), std::uint64_t(faultyStep));
    QCOMPARE(catcher.Reports.size(), 1);
  }

  void stepsGiveTheSameWorldWhereverTheyRun_data() {
    QTest::addColumn<bool>("slow");
    QTest::newRow("quick steps, run by the window itself") << false;
    QTest::newRow("slow steps, run on the stepper's thread") << true;
  }

  // Quick steps run on the window's thread, slow ones on a thread of their own; either
  // way the world is bit for bit the one the same steps make here.
  void stepsGiveTheSameWorldWhereverTheyRun() {
    QFETCH(bool, slow);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (slow) {
      w.StepWorld = [](TGrid& world) {
        world.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      };
    }
    constexpr std::uint64_t passes = 300;
    TAtPass stop(w, passes, [&] {
      bool canClose = false;
      w.FormCloseQuery(canClose);
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    QCOMPARE(w.StepsTaken(), passes);

    ResetWorldGlobals();
    TGrid here;
    for (std::uint64_t i = 0; i < passes; ++i) here.Step();
    QCOMPARE(StateDigest(*w.Grid), StateDigest(here));
  }

  // A step that takes long shows that the window is working, and a close in the middle of
  // it ends the run at once, without waiting for the step.
  void closeInTheMiddleOfALongStep() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The very first step: until one is seen to be quick, steps run on their own thread.
    constexpr int slowStep = 1;
    auto gate = std::make_shared<TGate>();
    w.StepWorld = [gate, steps = std::make_shared<int>(0)](TGrid& world) {
      world.Step();
      if (++*steps == slowStep) gate->Wait();
    };
    auto* field = w.findChild<TFieldView*>();
    QVERIFY(field != nullptr);
    std::uint64_t stepWhenBusy = 0;
    Qt::CursorShape cursorWhenBusy = Qt::ArrowCursor;
    QElapsedTimer sinceClose;
    QImage bufferAtClose;
    TWhen busy([&] { return w.Busy(); },
               [&] {
                 stepWhenBusy = w.StepsTaken();
                 cursorWhenBusy = field->cursor().shape();
                 bufferAtClose = FrameImage(*w.BackBuffer).copy();
                 sinceClose.start();
                 w.close();
               });
    w.butGo->click();
    // The run loop, and with it the timer event, has returned once Closing shows here.
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    const qint64 closeMs = sinceClose.elapsed();
    // The step is still held back: the close did not wait for it.
    QCOMPARE(stepWhenBusy, std::uint64_t{slowStep});
    QCOMPARE(cursorWhenBusy, Qt::BusyCursor);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.StepsTaken(), std::uint64_t{slowStep});
    // Nothing was drawn of the world the stepper's thread still holds.
    QCOMPARE(FrameImage(*w.BackBuffer).copy(), bufferAtClose);
    qInfo("closed %lld ms after the request, in the middle of a step", closeMs);
    gate->Open();
  }

  // A step as long as this one would delay a close if it ran on the window's thread: the
  // step after it goes to the stepper's thread, however quick the ones before it were.
  void aStepAfterALongOneRunsOffTheWindowsThread() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    struct TSteps {
      std::mutex mutex;
      std::vector<bool> onWindowThread;
    };
    auto steps = std::make_shared<TSteps>();
    const std::thread::id windowThread = std::this_thread::get_id();
    // Every third step lasts at least 2 ms (a sleep never ends early), twice the longest
    // step the window runs itself.
    w.StepWorld = [steps, windowThread](TGrid& world) {
      world.Step();
      std::lock_guard lock(steps->mutex);
      steps->onWindowThread.push_back(std::this_thread::get_id() == windowThread);
      if (steps->onWindowThread.size() % 3 == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    constexpr std::uint64_t passes = 30;
    TAtPass stop(w, passes, [&] {
      bool canClose = false;
      w.FormCloseQuery(canClose);
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    std::lock_guard lock(steps->mutex);
    QCOMPARE(steps->onWindowThread.size(), std::size_t{passes});
    for (std::size_t step = 3; step < passes; step += 3)
      QVERIFY2(!steps->onWindowThread[step], qPrintable(QString("step %1").arg(step + 1)));
  }

  // A table the world would refuse is refused at OK, with the panel and every typed cell
  // still there.
  void tooManyAtomsRefusedAtOk() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QStringList counts{"2147483647", "2147483647", "2147483647", "2147483647"};
    const QStringList redux{"0.5", "0.25", "-0.5", "-0.75"};
    SetCounts(*w.grdSettings, counts);
    for (int r = 1; r <= 4; ++r) w.grdSettings->SetCell(1, r, redux[r - 1]);
    TReportCatcher catcher;
    bool panelShownAtReport = false;
    catcher.WhileShown = [&] { panelShownAtReport = w.gbSettings->isVisible(); };
    w.butGo->click();
    QTRY_COMPARE_WITH_TIMEOUT(
        catcher.Texts(),
        QStringList{"Too many atoms: 8589934588 requested, a world holds at most 10000000."},
        Deadline);
    QVERIFY(panelShownAtReport);
    QVERIFY(w.gbSettings->isVisible());
    for (int r = 1; r <= 4; ++r) {
      QCOMPARE(w.grdSettings->Cell(1, r), redux[r - 1]);
      QCOMPARE(w.grdSettings->Cell(2, r), counts[r - 1]);
    }
    QVERIFY(!w.timerGo->isActive());
    QVERIFY(!w.BackBuffer);
    QVERIFY(!w.Grid);
    QCOMPARE(w.size(), QSize(396, 276));
  }
};

TOLVESSA_TEST_MAIN(TestRunLoop)
#include "test_run_loop.moc"
