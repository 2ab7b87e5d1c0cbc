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
#include <QTimer>
#include <chrono>

#include "FieldView.h"
#include "GroupBox.h"
#include "LocaleSeparator.h"
#include "Stepper.h"
#include "StringGrid.h"
#include "TApplication.h"
#include "convert.h"

TfrmMain* frmMain = nullptr;

namespace {
constexpr int TimerInterval = 100;            // ms between OK and the start of the run
const QRect WindowPlace(347, 119, 396, 276);  // left, top, client width, client height
const QRect GoPlace(304, 240, 75, 25);
const QRect GridPlace(8, 16, 377, 185);
constexpr int GridColumns = 3;
constexpr int GridRowsLaidOut = 4;
constexpr int GridRowsFilled = 1 + static_cast<int>(ElementCount);
constexpr int GridColWidth = 64;
constexpr int GridRowHeight = 20;
constexpr int ReduxColumn = 1;
constexpr int NumberColumn = 2;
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
}  // namespace

TfrmMain::TfrmMain(QWidget* parent)
    : QWidget(parent),
      timerGo(new QTimer(this)),
      gbSettings(new TGroupBox(QStringLiteral("Settings"), this)),
      butGo(new QPushButton(QStringLiteral("OK"), gbSettings)),
      grdSettings(
          new TStringGrid(GridColumns, GridRowsLaidOut, GridColWidth, GridRowHeight, gbSettings)),
      field_(new TFieldView(this)),
      busyTimer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Tolvessa - Chemical simulation"));
  move(WindowPlace.topLeft());
  resize(WindowPlace.size());

  timerGo->setInterval(TimerInterval);
  connect(timerGo, &QTimer::timeout, this,
          [this] { TApplication::Guard([this] { timerGoTimer(); }); });

  busyTimer_->setSingleShot(true);
  busyTimer_->setInterval(BusyAfterMs - static_cast<int>(QuickStep.count()));
  connect(busyTimer_, &QTimer::timeout, this, &TfrmMain::ShowBusy);

  CreateSettingsPanel();
  field_->hide();
  field_->setFocusPolicy(Qt::StrongFocus);

  // Quitting works before and during the run, through the same close as the close box.
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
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
  grdSettings->SetCell(0, 0, QStringLiteral("Symbol"));
  grdSettings->SetCell(ReduxColumn, 0, QStringLiteral("Redux"));
  grdSettings->SetCell(NumberColumn, 0, QStringLiteral("Number"));
  grdSettings->SetRowCount(GridRowsFilled);
  const char separator = LocaleDecimalSeparator();
  for (std::size_t i = 0; i < ElementCount; ++i) {
    const int r = static_cast<int>(i) + 1;
    const TAtomModel& model = AtomModels[i];
    grdSettings->SetCell(0, r, QString::fromStdString(model.Symbol));
    grdSettings->SetCell(ReduxColumn, r,
                         QString::fromStdString(ReduxCellText(model.Redux, separator)));
    grdSettings->SetCell(NumberColumn, r, QString::fromStdString(IntToStr(model.Number)));
  }
}

// Each value is stored as soon as it converts, so a refused cell leaves the rows before it
// (and its own row's Redux, when the count is refused) already stored.
void TfrmMain::butGoClick() {
  const char separator = LocaleDecimalSeparator();
  for (std::size_t i = 0; i < ElementCount; ++i) {
    const int r = static_cast<int>(i) + 1;
    AtomModels[i].Redux =
        StoreAsSingle(StrToFloat(grdSettings->Cell(ReduxColumn, r).toStdString(), separator));
    AtomModels[i].Number = StrToInt(grdSettings->Cell(NumberColumn, r).toStdString());
  }
  // A table the world would refuse is refused here, while the panel still holds the edits.
  CheckedAtomCount(AtomModels);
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
    // Each finished job of the stepper wakes the pump that waits for it.
    auto wake = [this] { QMetaObject::invokeMethod(this, [] {}, Qt::QueuedConnection); };
    if (CheckedAtomCount(AtomModels) <= BuiltHere) {
      Grid = std::make_shared<TGrid>();
      stepper_ = std::make_unique<TStepper>(Grid, StepWorld, wake);
    } else {
      stepper_ = std::make_unique<TStepper>(nullptr, StepWorld, wake);
      stepper_->StartBuilding();
      if (!AwaitStepper()) return;
      Grid = stepper_->World();
    }
    RunLoop();
  } catch (...) {
    // The report follows from the dispatch; the run is over for good.
    EndRun();
    throw;
  }
}

void TfrmMain::RunLoop() {
  // The test comes before every pass: a close requested before the run takes no step.
  while (!Closing) {
    if (paused_ && !stepRequested_) {
      // Paused: sleep until an event arrives instead of spinning.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      continue;
    }
    stepRequested_ = false;
    ++stepsTaken_;
    if (!TakeStep()) break;
    DrawFrame();
    // Between steps every waiting event runs; during a long step they run as they come.
    QCoreApplication::processEvents();
  }
}

bool TfrmMain::TakeStep() {
  QElapsedTimer clock;
  clock.start();
  if (quickSteps_) {
    StepWorld(*Grid);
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
    while (stepper_->Running() && !Closing)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EndBusy();
    // The world is thrown away with the window: nothing waits for the job.
    if (Closing) return false;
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
  runOver_ = true;
  EndBusy();
  readout_.Visible = false;
  field_->SetOverlay({});
  field_->SetBuffer(nullptr);
  field_->update();
}

void TfrmMain::FormCloseQuery(bool& CanClose) {
  Closing = true;
  CanClose = true;
}

void TfrmMain::DrawFrame() {
  Grid->Draw(*BackBuffer);
  ShowFrame();
}

// Synchronous: the frame reaches the screen within this pass, in one piece.
void TfrmMain::ShowFrame() {
  // The world is read only while no step runs on it.
  if (readout_.Visible && !stepper_->Running()) readout_.Update(stepsTaken_, *Grid, !paused_);
  RefreshOverlay();
  field_->ShowFrame();
}

void TfrmMain::RefreshOverlay() {
  if (busy_) {
    field_->SetOverlay(readout_.BusyLines(stepsTaken_));
  } else if (readout_.Visible) {
    field_->SetOverlay(readout_.Lines(paused_));
  } else {
    field_->SetOverlay({});
  }
}

void TfrmMain::CopyFrame() const {
  QGuiApplication::clipboard()->setImage(
      FrameImage(*BackBuffer).copy(0, 0, FieldWidth, FieldHeight));
}

bool TfrmMain::HandleRunKey(const QKeyEvent& event) {
  if (Grid == nullptr || Closing || runOver_) return false;
  if (event.matches(QKeySequence::Copy)) {
    CopyFrame();
    return true;
  }
  if (event.modifiers() != Qt::NoModifier) return false;
  switch (event.key()) {
    case Qt::Key_Space:
      paused_ = !paused_;
      break;
    case Qt::Key_Right:
      stepRequested_ = paused_;
      break;
    case Qt::Key_H:
      readout_.Visible = !readout_.Visible;
      break;
    default:
      return false;
  }
  // The readout tells whether the run is paused, also while no frame follows.
  ShowFrame();
  return true;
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
