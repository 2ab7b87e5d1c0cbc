// Presenting frames: each frame repaints only what changed, and yet what the window holds
// after every pass is what a full repaint would give, with the readout, after a resize and
// in a world too crowded for the changes to be kept apart.
#include <QMap>
#include <QPushButton>
#include <functional>

#include "AppTestSupport.h"
#include "FieldView.h"
#include "StringGrid.h"
#include "TBitmap.h"
#include "fMain.h"

namespace {

constexpr int Deadline = 20000;  // ms; only a failing test waits that long

// At these passes: "H" shows or hides the readout, "WxH" resizes the window.
using TActions = QMap<int, QString>;

QImage FullRepaint(QWidget& window) {
  return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Calls a check from the event pump of every pass, once its frame is shown, and notes the
// region each paint of the field repainted.
class TEveryPass : public QObject {
public:
  TEveryPass(TfrmMain& window, std::function<void(std::uint64_t)> check)
      : window_(window), check_(std::move(check)) {
    qApp->installEventFilter(this);
  }

  QList<QRegion> Painted;

  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::Paint || qobject_cast<TFieldView*>(receiver) == nullptr)
      return false;
    Painted << static_cast<QPaintEvent*>(event)->region();
    const std::uint64_t pass = window_.StepsTaken();
    if (pass != 0 && pass != checked_) {
      checked_ = pass;
      QMetaObject::invokeMethod(
          this, [this, pass] { check_(pass); }, Qt::QueuedConnection);
    }
    return false;
  }

private:
  TfrmMain& window_;
  std::function<void(std::uint64_t)> check_;
  std::uint64_t checked_ = 0;
};

}  // namespace

class TestPresenting : public QObject {
  Q_OBJECT

private slots:
  void init() { ResetWorldGlobals(); }

  // RepaintRegion holds every box, in rectangles that no band cuts: never more of them
  // than boxes.
  void regionHoldsEveryBox_data() {
    QTest::addColumn<QList<QRect>>("boxes");
    QTest::newRow("none") << QList<QRect>{};
    QTest::newRow("one") << QList<QRect>{{10, 20, 12, 12}};
    QTest::newRow("a disc moved") << QList<QRect>{{10, 20, 12, 12}, {13, 18, 12, 12}};
    QTest::newRow("far apart in one band")
        << QList<QRect>{{10, 20, 12, 12}, {500, 25, 32, 32}, {200, 22, 16, 16}};
    QTest::newRow("a chain down the field")
        << QList<QRect>{{100, 0, 24, 24}, {110, 20, 24, 24}, {90, 40, 32, 32}, {400, 60, 12, 12},
                        {700, 500, 28, 28}, {0, 588, 800, 12}};
    QTest::newRow("the whole field") << QList<QRect>{{0, 0, 800, 600}, {5, 5, 12, 12}};
  }
  void regionHoldsEveryBox() {
    QFETCH(QList<QRect>, boxes);
    std::vector<TBitmap::TBox> changes;
    for (const QRect& r : boxes)
      changes.push_back({r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
    const QRegion region = RepaintRegion(changes);
    for (const QRect& r : boxes) QVERIFY(QRegion(r).subtracted(region).isEmpty());
    QVERIFY(region.rectCount() <= static_cast<int>(boxes.size()));
    QCOMPARE(region.isEmpty(), boxes.isEmpty());
  }

  void shownIsAFullRepaintAfterEveryPass_data() {
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<TActions>("actions");
    const QStringList defaults{"32", "4", "3", "6"};
    QTest::newRow("plain run") << defaults << TActions{};
    QTest::newRow("readout shown, then hidden")
        << defaults << TActions{{4, "H"}, {12, "H"}};
    QTest::newRow("resized smaller, larger, back")
        << defaults << TActions{{5, "300x200"}, {10, "900x700"}, {15, "800x600"}};
    QTest::newRow("more atoms than boxes kept apart")
        << QStringList{"1500", "100", "50", "50"} << TActions{{3, "H"}};
  }

  void shownIsAFullRepaintAfterEveryPass() {
    QFETCH(QStringList, counts);
    QFETCH(TActions, actions);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    for (int r = 1; r <= 4; ++r) w.grdSettings->SetCell(2, r, counts[r - 1]);
    constexpr std::uint64_t passes = 20;
    int unlike = 0, partial = 0;
    std::uint64_t firstUnlike = 0;
    TEveryPass every(w, [&](std::uint64_t pass) {
      if (Shown(w) != FullRepaint(w) && unlike++ == 0) firstUnlike = pass;
      const QString action = actions.value(static_cast<int>(pass));
      if (action == "H") {
        QTest::keyClick(&w, Qt::Key_H);
      } else if (action.contains('x')) {
        w.resize(action.section('x', 0, 0).toInt(), action.section('x', 1, 1).toInt());
      }
      if (pass == passes) {
        bool canClose = false;
        w.FormCloseQuery(canClose);
      }
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    QCOMPARE(w.StepsTaken(), passes);
    QVERIFY2(unlike == 0, qPrintable(QStringLiteral("%1 passes unlike a full repaint, the first %2")
                                          .arg(unlike)
                                          .arg(firstUnlike)));
    for (const QRegion& region : every.Painted) partial += region != QRegion(w.rect());
    // The test is of frames repainted in part: a run of the default world has them.
    if (counts.front() == "32") QVERIFY(partial > 0);
  }
};

TOLVESSA_TEST_MAIN(TestPresenting)
#include "test_presenting.moc"
