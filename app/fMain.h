// The main window: the settings panel before a run, then the animated field. The whole run
// lives inside one timer event: step, draw, pump events, until a close is requested. The
// step itself runs on a thread of its own while the window keeps answering its events, so a
// close is honoured at once however large the world; frames are drawn and shown here, one
// per step, in order.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QString>

#include "Chart.h"
#include "Readout.h"
#include "RunState.h"
#include "TBitmap.h"
#include "uGrid.h"

class QGroupBox;
class QPushButton;
class QTimer;
class TFieldView;
class TStepper;
class TStringGrid;
struct TResumedRun;

class TfrmMain : public QWidget {
  Q_OBJECT

public:
  explicit TfrmMain(QWidget* parent = nullptr);
  ~TfrmMain() override;

  QTimer* timerGo;
  QGroupBox* gbSettings;
  QPushButton* butGo;
  TStringGrid* grdSettings;
  std::unique_ptr<TBitmap> BackBuffer;
  bool Closing = false;
  // Shared with the thread that steps it; read here only between steps.
  std::shared_ptr<TGrid> Grid;
  // What one step of the world is; replaced only by tests, before the run. The stepper's
  // thread runs a copy of it, so what its calls share must live outside it.
  std::function<void(TGrid&)> StepWorld = [](TGrid& world) { world.Step(); };
  // Where Ctrl+S saves the run and what Ctrl+O opens: the name chosen in a file dialog, ""
  // when none was; replaced only by tests.
  std::function<QString()> AskSavePath;
  std::function<QString()> AskOpenPath;

  // Opens the run saved in the file and runs it, in place of the settings table, of the run
  // (between two of its steps) or of a run an error ended. A file it refuses throws, with a
  // message that names it and says what is wrong, and changes nothing.
  void OpenRun(const QString& fileName);

  // Fills the settings table the first time the window is shown.
  void FormShow();
  // Stores the table into AtomModels, row by row, and starts the run.
  void butGoClick();
  // Creates the buffer and the world, then runs until a close is requested.
  void timerGoTimer();
  // Every close request passes here: it ends the run and lets the close go ahead.
  void FormCloseQuery(bool& CanClose);
  // Paints the world into the buffer and shows it on the window at once.
  void DrawFrame();

  // Steps begun by the run loop so far.
  std::uint64_t StepsTaken() const { return run_.StepsTaken(); }
  // Space pauses and resumes the run; while paused, Right takes one step.
  bool Paused() const { return run_.Paused(); }
  // A step has taken long enough for the window to show that it is working.
  bool Busy() const { return busy_; }
  // The step of the chart's newest census; 0 before the run.
  std::uint64_t ChartLastStep() const { return chart_ ? chart_->Chart.LastStep() : 0; }
  // Steps per second that + and - chose, or TRunState::EveryFrame.
  int Pace() const { return run_.Pace(); }
  // An error ended the run: the field is gone and the keys of a run do nothing.
  bool RunOver() const { return run_.Over(); }

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void CreateSettingsPanel();
  void RunLoop();
  // A new chart for the run, and the step that keeps it: for the stepper, and stepHere_.
  std::function<void(TGrid&)> SampledStep(std::uint64_t firstStep = 0);
  // Milliseconds since the run began: the time the run's pace and readout are given.
  double NowMs() const;
  void AwaitStepDue();
  // Runs one step on the stepper's thread, handling events while it lasts, or here when
  // steps are quick. False when a close was requested before it ended: the step then goes
  // on alone, unseen.
  bool TakeStep();
  // Handles events until the stepper's job is over; false when a close came first.
  bool AwaitStepper();
  void ShowBusy();
  void EndBusy();
  void EndRun();
  void ReturnToSettings();
  // The keys of a run, forwarded to the run's state. False for any other key.
  bool HandleRunKey(const QKeyEvent& event);
  void UpdateReadout();
  void ShowFrame();
  void RefreshOverlay();
  void RefreshChart();
  void CopyFrame() const;
  // Ctrl+S: the world as it stands after the last step, saved where AskSavePath says; asked
  // during a step, once the step is over.
  void SaveRun();
  // The run opened last takes the place of the world, its steps counted from its own.
  void AdoptOpenedRun();
  // What the stepper calls after each job: it wakes the pump that waits for it.
  std::function<void()> WakeRunLoop();
  void SetClientWidth(int width);
  void SetClientHeight(int height);

  TFieldView* field_;
  QTimer* busyTimer_;
  QTimer* paceTimer_;
  std::unique_ptr<TStepper> stepper_;
  bool FirstShow = true;
  TRunState run_;
  bool busy_ = false;
  // The last step was quick enough to run the next one here. The first never is: nothing
  // is known of the world yet.
  bool quickSteps_ = false;
  TReadout readout_;
  // The chart and the steps it has seen, shared with the steps that take its census.
  struct TRunChart {
    TChart Chart;
    // The steps the world has taken; the first census is taken before the first of them.
    std::uint64_t Steps = 0;
  };
  std::shared_ptr<TRunChart> chart_;
  // StepWorld followed by the chart's census, for the steps taken on this thread.
  std::function<void(TGrid&)> stepHere_;
  double chartDrawnMs_ = 0;
  QElapsedTimer clock_;
  // A run opened and not yet taken up, and a save asked for during a step.
  std::unique_ptr<TResumedRun> opened_;
  bool saveAsked_ = false;
  bool inRunLoop_ = false;
};

// The program's one window, set while it exists.
extern TfrmMain* frmMain;
