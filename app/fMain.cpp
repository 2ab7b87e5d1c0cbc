#include "fMain.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QShortcut>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ChartPainter.h"
#include "FieldView.h"
#include "GroupBox.h"
#include "LocaleSeparator.h"
#include "Stepper.h"
#include "StringGrid.h"
#include "TApplication.h"
#include "SettingsTable.h"
#include "Snapshot.h"

TfrmMain* frmMain = nullptr;

namespace {
constexpr int TimerInterval = 100;            // ms between OK and the start of the run
const QRect WindowPlace(347, 119, 396, 276);  // left, top, client width, client height
const QRect GoPlace(304, 240, 75, 25);
const QRect GridPlace(8, 16, 377, 185);
constexpr int GridRowsLaidOut = 4;
constexpr int GridColWidth = 64;
constexpr int GridRowHeight = 20;
// A step within this is waited for without handling events: no event waits longer.
constexpr std::chrono::milliseconds QuickStep{10};
// A step shorter than this costs less than handing it to the stepper's thread and back, so
// the next one runs here; the close it delays by so little goes unnoticed.
constexpr qint64 InlineStepNs = 1'000'000;
// Worlds up to this many atoms are built here, at once (in a few milliseconds); larger ones
// on the stepper's thread, so that a close is answered meanwhile.
constexpr std::int64_t BuiltHere = 100'000;
// A step that lasts longer than this shows that the window is working.
constexpr int BusyAfterMs = 500;

// Enter presses the default button, as a dialog would: plain, or Enter on the keypad.
bool IsDefaultButtonKey(const QKeyEvent& event) {
  const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
  const bool plain = event.modifiers() == Qt::NoModifier ||
                     (event.key() == Qt::Key_Enter && event.modifiers() == Qt::KeypadModifier);
  return enter && plain;
}

// The names the run's keys go by in every front end; "" for a key of no run.
const QKeySequence QuitKeys(Qt::CTRL | Qt::Key_Q);

std::string RunKeyName(const QKeyEvent& event) {
  if (event.matches(QKeySequence::Copy)) return "Ctrl+C";
  if (event.matches(QKeySequence::Save)) return "Ctrl+S";
  if (event.matches(QKeySequence::Open)) return "Ctrl+O";
  if (event.matches(QKeySequence::New)) return "Ctrl+N";
  // + and - come with Shift on many layouts, and from the keypad.
  const Qt::KeyboardModifiers besidePlusAndMinus =
      event.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
  if (besidePlusAndMinus == Qt::NoModifier) {
    if (event.key() == Qt::Key_Plus) return "+";
    if (event.key() == Qt::Key_Minus) return "-";
  }
  if (event.modifiers() != Qt::NoModifier) return {};
  switch (event.key()) {
    case Qt::Key_Space: return "Space";
    case Qt::Key_Right: return "Right";
    case Qt::Key_H: return "H";
    case Qt::Key_G: return "G";
    default: return {};
  }
}

const QString RunFiles = QStringLiteral("Tolvessa runs (*.tolvessa);;All files (*)");

// Whole or not at all: QSaveFile writes a new file beside it and renames it into place.
void WriteRunFile(const QString& fileName, const std::vector<std::uint8_t>& bytes) {
  // QSaveFile would write to what a link at the name points to: the name alone is replaced.
  if (QFileInfo(fileName).isSymLink()) QFile::remove(fileName);
  QSaveFile file(fileName);
  const auto size = static_cast<qint64>(bytes.size());
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.commit())
    throw std::runtime_error("Cannot save " + fileName.toStdString() + ": " +
                             file.errorString().toStdString());
}

QStringList ToQStringList(const std::vector<std::string>& lines) {
  QStringList list;
  for (const std::string& line : lines) list << QString::fromStdString(line);
  return list;
}
}  // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent),
      timerGo(new QTimer(this)),
      gbSettings(new TGroupBox(QStringLiteral("Settings"), this)),
      butGo(new QPushButton(QStringLiteral("OK"), gbSettings)),
      grdSettings(
          new TStringGrid(TableColumns, GridRowsLaidOut, GridColWidth, GridRowHeight, gbSettings)),
      field_(new TFieldView(this)),
      busyTimer_(new QTimer(this)),
      paceTimer_(new QTimer(this)) {
  AskSavePath = [this] {
    return QFileDialog::getSaveFileName(this, QStringLiteral("Save the run"), QString(), RunFiles);
  };
  AskOpenPath = [this] {
    return QFileDialog::getOpenFileName(this, QStringLiteral("Open a saved run"), QString(), RunFiles);
  };
  setWindowTitle(QStringLiteral("Tolvessa - Chemical simulation"));
  move(WindowPlace.topLeft());
  resize(WindowPlace.size());

  timerGo->setInterval(TimerInterval);
  connect(timerGo, &QTimer::timeout, this,
          [this] { TApplication::Guard([this] { timerGoTimer(); }); });

  busyTimer_->setSingleShot(true);
  busyTimer_->setInterval(BusyAfterMs - static_cast<int>(QuickStep.count()));
  connect(busyTimer_, &QTimer::timeout, this, &TfrmMain::ShowBusy);

  // It only wakes the run loop that waits for the pace's next step.
  paceTimer_->setSingleShot(true);
  paceTimer_->setTimerType(Qt::PreciseTimer);
  connect(paceTimer_, &QTimer::timeout, this, [] {});

  CreateSettingsPanel();
  field_->hide();
  field_->setFocusPolicy(Qt::StrongFocus);

  // Quitting works before and during the run, through the same close as the close box.
  auto* quit = new QShortcut(QuitKeys, this);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
}

TfrmMain::~TfrmMain() {
  if (frmMain == this) frmMain = nullptr;
}

void TfrmMain::CreateSettingsPanel() {
  butGo->setGeometry(GoPlace);
  // Outside a dialog Qt has no default button: keyPressEvent below does its part.
  butGo->setDefault(true);
  connect(butGo, &QPushButton::clicked, this,
          [this] { TApplication::Guard([this] { butGoClick(); }); });
  grdSettings->setGeometry(GridPlace);
  setTabOrder(butGo, grdSettings);
}

void TfrmMain::FormShow() {
  if (!FirstShow) return;
  FirstShow = false;
  grdSettings->SetRowCount(TableRows);
  const TTableTexts texts = FilledTable(AtomModels, LocaleDecimalSeparator());
  for (int r = 0; r < TableRows; ++r)
    for (int c = 0; c < TableColumns; ++c)
      grdSettings->SetCell(c, r, QString::fromStdString(texts.Cell(c, r)));
}

// A refused cell, or a table the world would refuse, leaves the panel with the edits.
void TfrmMain::butGoClick() {
  TTableTexts texts;
  for (int r = 0; r < TableRows; ++r)
    for (int c = 0; c < TableColumns; ++c) texts.Cell(c, r) = grdSettings->Cell(c, r).toStdString();
  StoreTable(texts, LocaleDecimalSeparator(), AtomModels);
  gbSettings->setVisible(false);
  timerGo->start();
}

void TfrmMain::timerGoTimer() {
  timerGo->stop();
  try {
    SetClientWidth(FieldWidth);
    SetClientHeight(FieldHeight);
    BackBuffer = std::make_unique<TBitmap>(width(), height());
    field_->SetBuffer(BackBuffer.get());
    field_->show();
    field_->raise();
    field_->setFocus();
    auto wake = WakeRunLoop();
    if (opened_) {
      AdoptOpenedRun();
    } else if (CheckedAtomCount(AtomModels) <= BuiltHere) {
      Grid = BuildWorld(AtomModels);
      stepper_ = std::make_unique<TStepper>(Grid, SampledStep(), wake);
    } else {
      stepper_ = std::make_unique<TStepper>(nullptr, SampledStep(), wake);
      stepper_->StartBuilding(AtomModels);
      if (!AwaitStepper()) return;
      Grid = stepper_->World();
    }
    run_.WorldBuilt();
    clock_.start();
    RunLoop();
    if (run_.NewRunAsked() && !Closing) ReturnToSettings();
  } catch (...) {
    // The report follows from the dispatch; the run is over for good.
    EndRun();
    throw;
  }
}

std::function<void()> TfrmMain::WakeRunLoop() {
  return [this] { QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection); };
}

void TfrmMain::RunLoop() {
  inRunLoop_ = true;
  struct TLeft {
    bool& flag;
    ~TLeft() { flag = false; }
  } left{inRunLoop_};
  // The test comes before every pass: a close requested before the run takes no step.
  while (!Closing && !run_.NewRunAsked()) {
    // Between two steps, a run opened or a save asked for during the last one.
    if (opened_) AdoptOpenedRun();
    if (std::exchange(saveAsked_, false)) TApplication::Guard([this] { SaveRun(); });
    if (run_.StepsDue(NowMs()) == 0) {
      AwaitStepDue();
      continue;
    }
    run_.StepBegun();
    if (!TakeStep()) break;
    DrawFrame();
    // Between steps every waiting event runs; during a long step they run as they come.
    QCoreApplication::processEvents();
  }
}

// The census of a large world takes long enough to go with its step, off the window's
// thread: a step taken anywhere is followed by the chart's census where it is due, and the
// fresh world's goes before the first step.
std::function<void(TGrid&)> TfrmMain::SampledStep(std::uint64_t firstStep) {
  chart_ = std::make_shared<TRunChart>();
  chart_->Steps = firstStep;
  stepHere_ = [step = StepWorld, chart = chart_](TGrid& world) {
    if (chart->Chart.Samples() == 0) chart->Chart.Sample(chart->Steps, world);
    step(world);
    chart->Chart.Sample(++chart->Steps, world);
  };
  return stepHere_;
}

double TfrmMain::NowMs() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }

// Sleeps until an event arrives, or the pace's next step falls due, instead of spinning.
void TfrmMain::AwaitStepDue() {
  if (const std::optional<double> due = run_.NextStepDueMs()) {
    // At least a millisecond: a step due now by the clock but not yet by the pace's
    // rounding is due a moment later.
    paceTimer_->start(std::max(1, static_cast<int>(std::ceil(*due - NowMs()))));
  }
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  paceTimer_->stop();
}

bool TfrmMain::TakeStep() {
  QElapsedTimer clock;
  clock.start();
  if (quickSteps_) {
    stepHere_(*Grid);
  } else {
    stepper_->Start();
    if (!AwaitStepper()) return false;
  }
  quickSteps_ = clock.nsecsElapsed() < InlineStepNs;
  return true;
}

bool TfrmMain::AwaitStepper() {
  if (!stepper_->WaitFor(QuickStep)) {
    busyTimer_->start();
    while (stepper_->Running() && !Closing && !run_.NewRunAsked())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EndBusy();
    // The world is thrown away with the window or the run: nothing waits for the job.
    if (Closing || run_.NewRunAsked()) return false;
  }
  stepper_->Collect();
  return true;
}

void TfrmMain::ShowBusy() {
  busy_ = true;
  field_->setCursor(Qt::BusyCursor);
  RefreshOverlay();
  field_->update();
}

void TfrmMain::EndBusy() {
  busyTimer_->stop();
  if (!busy_) return;
  busy_ = false;
  field_->unsetCursor();
  RefreshOverlay();
}

// The field goes at the next repaint, leaving the plain face; the readout goes with it.
void TfrmMain::EndRun() {
  run_.Fail();
  EndBusy();
  field_->SetOverlay({});
  field_->SetChart({}, {});
  field_->SetBuffer(nullptr);
  field_->update();
}

// The settings table as a fresh start shows it, holding the texts of the last OK. The world
// goes; a step still running on it goes on unseen. OK then builds the world afresh, as
// a fresh start does.
void TfrmMain::ReturnToSettings() {
  EndBusy();
  stepper_.reset();
  Grid.reset();
  field_->SetOverlay({});
  field_->SetChart({}, {});
  field_->SetBuffer(nullptr);
  field_->hide();
  BackBuffer.reset();
  run_ = TRunState();
  readout_ = TReadout();
  chart_.reset();
  opened_.reset();
  saveAsked_ = false;
  quickSteps_ = false;
  resize(WindowPlace.size());
  gbSettings->setVisible(true);
  grdSettings->setFocus();
}

void TfrmMain::FormCloseQuery(bool& CanClose) {
  Closing = true;
  run_.Close();
  CanClose = true;
}

void TfrmMain::DrawFrame() {
  Grid->Draw(*BackBuffer);
  ShowFrame();
}

// Synchronous: the frame reaches the screen within this pass, in one piece.
void TfrmMain::ShowFrame() {
  UpdateReadout();
  RefreshOverlay();
  RefreshChart();
  field_->ShowFrame();
}

// Drawn a few times a second, not at every frame: a frame costs less than a chart.
void TfrmMain::RefreshChart() {
  if (!run_.ChartShown() || run_.Over()) {
    if (field_->ChartShown()) field_->SetChart({}, {});
    return;
  }
  const double now = NowMs();
  if (field_->ChartShown() && now - chartDrawnMs_ < TChart::RefreshMs) return;
  // The chart is read only while no step runs, and with it its census.
  if (stepper_->Running()) return;
  chartDrawnMs_ = now;
  field_->SetChart(ChartImage(chart_->Chart, font(), devicePixelRatioF()), ChartPlace);
}

void TfrmMain::UpdateReadout() {
  // The world is read only while no step runs on it.
  if (!run_.ReadoutShown() || run_.Over() || stepper_->Running()) return;
  readout_.Update(NowMs(), run_.StepsTaken(), *Grid, !run_.Paused());
}

void TfrmMain::RefreshOverlay() {
  if (busy_) {
    field_->SetOverlay(ToQStringList(TReadout::BusyLines(run_.StepsTaken())));
  } else if (run_.ReadoutShown() && !run_.Over()) {
    field_->SetOverlay(ToQStringList(readout_.Lines(run_.Paused(), run_.Pace())));
  } else {
    field_->SetOverlay({});
  }
}

void TfrmMain::CopyFrame() const {
  QGuiApplication::clipboard()->setImage(
      FrameImage(*BackBuffer).copy(0, 0, FieldWidth, FieldHeight));
}

bool TfrmMain::HandleRunKey(const QKeyEvent& event) {
  const TRunKey key = RunKeyOf(RunKeyName(event));
  if (!run_.Press(key)) return false;
  if (key == TRunKey::NewRun) {
    // A run loop still going ends first, and then goes back to the table.
    if (run_.Over()) ReturnToSettings();
    return true;
  }
  if (key == TRunKey::CopyFrame) {
    CopyFrame();
    return true;
  }
  if (key == TRunKey::SaveRun) {
    SaveRun();
    return true;
  }
  if (key == TRunKey::OpenRun) {
    if (const QString fileName = AskOpenPath(); !fileName.isEmpty()) OpenRun(fileName);
    return true;
  }
  // The readout tells whether the run is paused, also while no frame follows.
  ShowFrame();
  return true;
}

void TfrmMain::SaveRun() {
  // The world is read only while no step runs on it.
  if (stepper_->Running()) {
    saveAsked_ = true;
    return;
  }
  const std::vector<std::uint8_t> bytes = SnapshotBytes(*Grid, run_.StepsTaken());
  if (const QString fileName = AskSavePath(); !fileName.isEmpty()) WriteRunFile(fileName, bytes);
}

void TfrmMain::OpenRun(const QString& fileName) {
  const std::string name = fileName.toStdString();
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(OpenRefusalText(name, file.errorString().toStdString()));
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error(OpenRefusalText(name, file.errorString().toStdString()));
  try {
    opened_ = std::make_unique<TResumedRun>(OpenSnapshot(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
  } catch (const ESnapshotError& refused) {
    throw std::runtime_error(OpenRefusalText(name, refused.what()));
  }
  // A run loop takes it up between two steps; otherwise it starts a run of its own.
  if (inRunLoop_) return;
  gbSettings->setVisible(false);
  timerGo->start();
}

void TfrmMain::AdoptOpenedRun() {
  Grid = std::move(opened_->Grid);
  run_.WorldOpened(opened_->Step);
  opened_.reset();
  // The chart starts afresh at the opened step.
  stepper_ = std::make_unique<TStepper>(Grid, SampledStep(run_.StepsTaken()), WakeRunLoop());
  quickSteps_ = false;
  readout_ = TReadout();
  DrawFrame();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  TApplication::Guard([this] { FormShow(); });
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  TApplication::Guard([&] { FormCloseQuery(canClose); });
  event->setAccepted(canClose);
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  // A shortcut fires only while Qt counts the window as active, which a window manager may
  // not have confirmed yet (seen during long runs); then Ctrl+Q arrives as a key press.
  if (QKeySequence(event->keyCombination()) == QuitKeys) {
    close();
    return;
  }
  if (IsDefaultButtonKey(*event) && butGo->isVisible() && butGo->isEnabled()) {
    butGo->click();
    return;
  }
  if (HandleRunKey(*event)) return;
  QWidget::keyPressEvent(event);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  gbSettings->setGeometry(rect());
  field_->setGeometry(rect());
}

// The window is its client area: resizing it keeps the top-left corner in place.
void TfrmMain::SetClientWidth(int width) { resize(width, height()); }
void TfrmMain::SetClientHeight(int height) { resize(width(), height); }
