// The run: the timer event that builds the world and loops, close requests, faults inside
// the run, and what the window shows of the back buffer.
#include <QGroupBox>
#include <QPushButton>
#include <functional>

#include "AppTestSupport.h"
#include "FieldView.h"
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

  // The first step faults: the run is over, reported once, and no step follows.
  void faultInsideAStep() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Carbon's four slots at this Redux overflow the first redox balance; 200 of them
    // on the field collide in the first step.
    w.grdSettings->SetCell(1, 2, "3e38");
    SetCounts(*w.grdSettings, {"0", "200", "0", "0"});
    TReportCatcher catcher;
    w.butGo->click();
    QTRY_COMPARE_WITH_TIMEOUT(catcher.Texts(), QStringList{"Floating point overflow."}, Deadline);
    QCOMPARE(w.StepsTaken(), std::uint64_t{1});
    QVERIFY(!w.timerGo->isActive());
    QVERIFY(!w.gbSettings->isVisible());
    QVERIFY(w.isVisible());
    QVERIFY(!w.Closing);
    QCoreApplication::processEvents();
    QCOMPARE(w.StepsTaken(), std::uint64_t{1});
    QCOMPARE(catcher.Reports.size(), 1);
  }

  void worldTooLarge() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    SetCounts(*w.grdSettings, {"2147483647", "2147483647", "2147483647", "2147483647"});
    TReportCatcher catcher;
    w.butGo->click();
    QTRY_COMPARE_WITH_TIMEOUT(
        catcher.Texts(),
        QStringList{"Too many atoms: 8589934588 requested, a world holds at most 10000000."},
        Deadline);
    QVERIFY(w.BackBuffer);
    QVERIFY(!w.Grid);
    QCOMPARE(w.StepsTaken(), std::uint64_t{0});
    QVERIFY(!w.timerGo->isActive());
    QVERIFY(w.isVisible());
  }
};

TOLVESSA_TEST_MAIN(TestRunLoop)
#include "test_run_loop.moc"
