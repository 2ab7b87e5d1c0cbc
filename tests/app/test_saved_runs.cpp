// Saved runs in the window: Ctrl+S saves the world between two steps, Ctrl+O (or the file
// named at start) opens one and runs it on from its step, in place of the table, of the run
// or of a run an error ended; a file it refuses is reported, naming it, and changes nothing.
#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>

#include "AppTestSupport.h"
#include "FloatFault.h"
#include "SettingsTable.h"
#include "Snapshot.h"
#include "StateDigest.h"
#include "fMain.h"

namespace {

constexpr int Deadline = 20000;  // ms; only a failing test waits that long
constexpr int Linger = 20;

void RunStages(std::vector<std::function<void()>> stages, std::size_t next = 0) {
  if (next >= stages.size()) return;
  QTimer::singleShot(Linger, [stages, next] {
    stages[next]();
    RunStages(stages, next + 1);
  });
}

// The digest of the default world after `steps` steps, as a fresh start makes it.
std::uint64_t DefaultDigestAfter(int steps) {
  const std::unique_ptr<TGrid> grid = BuildWorld(BuiltInAtomModels);
  for (int step = 0; step < steps; ++step) grid->Step();
  ResetWorldGlobals();
  return StateDigest(*grid);
}

QByteArray Bytes(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

void Write(const QString& fileName, const QByteArray& bytes) {
  QFile file(fileName);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}

// The default run saved after `steps` steps.
QByteArray SavedDefaultRun(int steps) {
  const std::unique_ptr<TGrid> grid = BuildWorld(BuiltInAtomModels);
  for (int step = 0; step < steps; ++step) grid->Step();
  const QByteArray bytes = Bytes(SnapshotBytes(*grid, static_cast<std::uint64_t>(steps)));
  ResetWorldGlobals();
  return bytes;
}

}  // namespace

class TestSavedRuns : public QObject {
  Q_OBJECT

private slots:
  void init() { ResetWorldGlobals(); }

  // Saved at step 5 while paused, a step further, then opened again: the world is the one
  // saved, at step 5, and its next step is the step 6 of a fresh run.
  void saveAndOpenDuringARun() {
    QTemporaryDir dir;
    const QString file = dir.filePath("run.tolvessa");
    TfrmMain w;
    w.AskSavePath = [&] { return file; };
    w.AskOpenPath = [&] { return file; };
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      QTest::keyClick(w.windowHandle(), key, modifiers);
    };
    std::uint64_t savedAt = 0, afterRight = 0, afterOpen = 0, afterOpenRight = 0;
    std::uint64_t savedDigest = 0, digest6 = 0, openedDigest = 0, openedDigest6 = 0;
    TAtPass pause(w, 5, [&] {
      press(Qt::Key_Space);
      RunStages({
          [&] {
            savedAt = w.StepsTaken();
            savedDigest = StateDigest(*w.Grid);
            press(Qt::Key_S, Qt::ControlModifier);
            press(Qt::Key_Right);
          },
          [&] {
            afterRight = w.StepsTaken();
            digest6 = StateDigest(*w.Grid);
            press(Qt::Key_O, Qt::ControlModifier);
          },
          [&] {
            afterOpen = w.StepsTaken();
            openedDigest = StateDigest(*w.Grid);
            press(Qt::Key_Right);
          },
          [&] {
            afterOpenRight = w.StepsTaken();
            openedDigest6 = StateDigest(*w.Grid);
            w.close();
          },
      });
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);

    QCOMPARE(savedAt, std::uint64_t{5});
    QCOMPARE(afterRight, std::uint64_t{6});
    QCOMPARE(afterOpen, std::uint64_t{5});
    QCOMPARE(afterOpenRight, std::uint64_t{6});
    QCOMPARE(savedDigest, DefaultDigestAfter(5));
    QCOMPARE(openedDigest, savedDigest);
    QCOMPARE(digest6, DefaultDigestAfter(6));
    QCOMPARE(openedDigest6, digest6);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), SavedDefaultRun(5));
  }

  // Steps long enough to run on the stepper's thread: Ctrl+S during one saves once it is
  // over, the world with the number of the step it stands after.
  void saveDuringALongStep() {
    QTemporaryDir dir;
    const QString file = dir.filePath("run.tolvessa");
    TfrmMain w;
    w.AskSavePath = [&] { return file; };
    w.StepWorld = [](TGrid& world) {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      world.Step();
    };
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    bool savedDuringTheStep = false;
    TAtPass during(w, 3, [&] {
      QTimer::singleShot(10, [&] {
        savedDuringTheStep = true;
        QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::ControlModifier);
        QTimer::singleShot(100, [&] { w.close(); });
      });
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    QVERIFY(savedDuringTheStep);
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    const TResumedRun resumed = OpenSnapshot(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                             static_cast<std::size_t>(bytes.size()));
    ResetWorldGlobals();
    QVERIFY(resumed.Step >= 3);
    QCOMPARE(StateDigest(*resumed.Grid), DefaultDigestAfter(static_cast<int>(resumed.Step)));
  }

  // The file named at start runs at once, without the table, from its own step; after an
  // error, Ctrl+O opens it again and the run goes on.
  void openAtStartAndAfterAnError() {
    QTemporaryDir dir;
    const QString file = dir.filePath("run.tolvessa");
    Write(file, SavedDefaultRun(40));
    TfrmMain w;
    w.AskOpenPath = [&] { return file; };
    w.StepWorld = [steps = std::make_shared<int>(0)](TGrid& world) {
      world.Step();
      if (++*steps == 3) throw EFloatFault(OverflowMessage);
    };
    TReportCatcher catcher;
    w.OpenRun(file);
    w.show();
    QVERIFY(!w.gbSettings->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(w.RunOver(), Deadline);
    QCOMPARE(w.StepsTaken(), std::uint64_t{43});
    QCOMPARE(catcher.Texts(), QStringList{"Floating point overflow."});

    std::uint64_t digest41 = 0;
    bool over = true;
    TAtPass first(w, 41, [&] {
      digest41 = StateDigest(*w.Grid);
      over = w.RunOver();
      w.close();
    });
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    QVERIFY(!over);
    QCOMPARE(digest41, DefaultDigestAfter(41));
    QCOMPARE(catcher.Reports.size(), 1);
  }

  // Refused, in the table and during a run: the report names the file and what is wrong,
  // and the table, or the run with its world and step, stays as it was. A save that cannot
  // be written is reported too; one over a link replaces the link, not what it points to.
  void refusalsChangeNothing() {
    QTemporaryDir dir;
    const QString cut = dir.filePath("cut.tolvessa"), missing = dir.filePath("none/run.tolvessa");
    const QByteArray whole = SavedDefaultRun(40);
    Write(cut, whole.left(whole.size() - 10));
    const QString cutSays = "Cannot open " + cut + ": it is cut short (it ends after " +
                            QString::number(whole.size() - 10) + " of its " +
                            QString::number(whole.size()) + " bytes).";
    const QString link = dir.filePath("link.tolvessa"), kept = dir.filePath("kept");
    Write(kept, "keep");
    std::filesystem::create_symlink(kept.toStdString(), link.toStdString());

    TfrmMain w;
    QString savePath = missing;
    w.AskOpenPath = [&] { return cut; };
    w.AskSavePath = [&] { return savePath; };
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    TReportCatcher catcher;
    QTest::keyClick(w.windowHandle(), Qt::Key_O, Qt::ControlModifier);
    QTRY_COMPARE_WITH_TIMEOUT(catcher.Texts(), QStringList{cutSays}, Deadline);
    QVERIFY(w.gbSettings->isVisible());
    QVERIFY(w.Grid == nullptr);

    std::uint64_t stepsBefore = 0, stepsAfter = 0, digestBefore = 0, digestAfter = 0;
    TAtPass pause(w, 5, [&] {
      QTest::keyClick(w.windowHandle(), Qt::Key_Space);
      RunStages({
          [&] {
            stepsBefore = w.StepsTaken();
            digestBefore = StateDigest(*w.Grid);
            QTest::keyClick(w.windowHandle(), Qt::Key_O, Qt::ControlModifier);
            QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::ControlModifier);
            savePath = link;
            QTest::keyClick(w.windowHandle(), Qt::Key_S, Qt::ControlModifier);
          },
          [&] {
            stepsAfter = w.StepsTaken();
            digestAfter = StateDigest(*w.Grid);
            w.close();
          },
      });
    });
    w.butGo->click();
    QTRY_VERIFY_WITH_TIMEOUT(w.Closing, Deadline);
    QCOMPARE(stepsAfter, stepsBefore);
    QCOMPARE(digestAfter, digestBefore);
    QCOMPARE(catcher.Texts().size(), 3);
    QCOMPARE(catcher.Texts().at(1), cutSays);
    QVERIFY2(catcher.Texts().at(2).startsWith("Cannot save " + missing + ": "),
             qPrintable(catcher.Texts().at(2)));
    QVERIFY(!QFileInfo(link).isSymLink());
    QFile keptFile(kept), saved(link);
    QVERIFY(keptFile.open(QIODevice::ReadOnly) && saved.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), QByteArray("keep"));
    QCOMPARE(saved.readAll(), SavedDefaultRun(5));
  }
};

TOLVESSA_TEST_MAIN(TestSavedRuns)
#include "test_saved_runs.moc"
