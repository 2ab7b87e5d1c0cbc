// Ctrl+N: back to the settings table with the texts of the last OK, during a run, after an
// error, or in the middle of a long step; OK then runs what a fresh start runs.
#include <QGroupBox>
#include <QPushButton>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "AppTestSupport.h"
#include "FieldView.h"
#include "FloatFault.h"
#include "SettingsTable.h"
#include "StateDigest.h"
#include "StringGrid.h"
#include "fMain.h"

namespace {

constexpr int Deadline = 20000;  // ms; only a failing test waits that long
constexpr std::uint64_t Passes = 200;

TTableTexts GridTexts(TStringGrid& grid) {
  TTableTexts texts;
  for (int r = 0; r < TableRows; ++r)
    for (int c = 0; c < TableColumns; ++c) texts.Cell(c, r) = grid.Cell(c, r).toStdString();
  return texts;
}

// The digest a fresh start of the program reaches with these texts after the passes.
std::uint64_t FreshStartDigest(const TTableTexts& texts) {
  ResetWorldGlobals();
  StoreTable(texts, '.', AtomModels);
  const std::unique_ptr<TGrid> world = BuildWorld(AtomModels);
  for (std::uint64_t i = 0; i < Passes; ++i) world->Step();
  return StateDigest(*world);
}

void PressNewRun(TfrmMain& window) {
  QTest::keyClick(window.windowHandle(), Qt::Key_N, Qt::ControlModifier);
}

}  // namespace

class TestNewRun : public QObject {
  Q_OBJECT

private slots:
  void init() { ResetWorldGlobals(); }

  void newRunIsAFreshStart_data() {
    QTest::addColumn<QString>("when");
    QTest::newRow("during the run") << "run";
    QTest::newRow("while paused") << "paused";
    QTest::newRow("after an error") << "error";
    QTest::newRow("in the middle of a long step") << "long step";
  }

  void newRunIsAFreshStart() {
    QFETCH(QString, when);
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.grdSettings->SetCell(2, 1, QStringLiteral("40"));
    w.grdSettings->SetCell(1, 3, QStringLiteral("-2e-1"));
    const TTableTexts firstTexts = GridTexts(*w.grdSettings);

    // The first run's steps only: a fault in its fourth, or its first held back.
    auto steps = std::make_shared<std::atomic<int>>(0);
    auto gate = std::make_shared<TGate>();
    const bool fault = when == "error", longStep = when == "long step";
    w.StepWorld = [steps, gate, fault, longStep](TGrid& world) {
      world.Step();
      const int step = ++*steps;
      if (fault && step == 4) throw EFloatFault(OverflowMessage);
      if (longStep && step == 1) gate->Wait();
    };
    TReportCatcher catcher;
    std::unique_ptr<TAtPass> newRun;
    std::unique_ptr<TWhen> newRunInTheStep;
    if (when == "run" || when == "paused") {
      newRun = std::make_unique<TAtPass>(w, 7, [&] {
        if (when == "paused") QTest::keyClick(w.windowHandle(), Qt::Key_Space);
        PressNewRun(w);
      });
    } else if (longStep) {
      newRunInTheStep =
          std::make_unique<TWhen>([&] { return *steps == 1; }, [&] { PressNewRun(w); });
    }
    w.butGo->click();
    if (fault) {
      QTRY_VERIFY_WITH_TIMEOUT(w.RunOver(), Deadline);
      QCOMPARE(catcher.Texts(), QStringList{"Floating point overflow."});
      PressNewRun(w);
    }
    QTRY_VERIFY_WITH_TIMEOUT(w.gbSettings->isVisible(), Deadline);
    // Back as a fresh start shows the table, with the texts of the last OK.
    QCOMPARE(GridTexts(*w.grdSettings).Texts, firstTexts.Texts);
    QVERIFY(!w.Grid && !w.BackBuffer);
    QCOMPARE(w.size(), QSize(396, 276));
    QCOMPARE(w.StepsTaken(), std::uint64_t{0});
    QVERIFY(!w.RunOver() && !w.Paused());
    if (longStep) {
      QCOMPARE(steps->load(), 1);
      gate->Open();
    }

    w.grdSettings->SetCell(2, 4, QStringLiteral("9"));
    const TTableTexts secondTexts = GridTexts(*w.grdSettings);
    std::uint64_t digest = 0;
    TAtPass stop(w, Passes, [&] {
      digest = StateDigest(*w.Grid);
      w.close();
    });
    QTest::keyClick(w.windowHandle(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    QCOMPARE(w.StepsTaken(), Passes);
    QCOMPARE(digest, FreshStartDigest(secondTexts));
    QCOMPARE(catcher.Reports.size(), fault ? 1 : 0);
  }

  // Before a run Ctrl+N is nobody's key: the table stays as it is.
  void newRunBeforeARunDoesNothing() {
    TfrmMain w;
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.grdSettings->SetCell(2, 1, QStringLiteral("7"));
    PressNewRun(w);
    QVERIFY(w.gbSettings->isVisible());
    QCOMPARE(w.grdSettings->Cell(2, 1), QStringLiteral("7"));
    QVERIFY(!w.timerGo->isActive());
  }
};

TOLVESSA_TEST_MAIN(TestNewRun)
#include "test_new_run.moc"
