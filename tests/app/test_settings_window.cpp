// The settings panel: layout, the filled table, storing it on OK, Enter, and refused cells.
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <bit>
#include <memory>

#include "AppTestSupport.h"
#include "GroupBox.h"
#include "StringGrid.h"
#include "fMain.h"

namespace {

struct TShownWindow {
  TShownWindow() {
    window.show();
    ok = QTest::qWaitForWindowExposed(&window);
  }
  TfrmMain window;
  bool ok;
};

bool SameSingle(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Opens the editor of a cell and types text over its content, leaving the editor open.
QLineEdit* TypeIntoOpenEditor(TStringGrid& grid, int column, int row, const QString& text) {
  grid.setCurrentCell(row, column);
  grid.editItem(grid.item(row, column));
  auto* editor = qobject_cast<QLineEdit*>(grid.indexWidget(grid.model()->index(row, column)));
  if (editor == nullptr) return nullptr;
  editor->selectAll();
  QTest::keyClicks(editor, text);
  return editor;
}

// Positions of the grid lines along one scan line of the rendered grid.
QList<int> GridLinesAlong(const QImage& image, QColor lineColour, bool horizontalScan, int at) {
  QList<int> lines;
  const int length = horizontalScan ? image.width() : image.height();
  for (int i = 0; i < length; ++i) {
    const QColor pixel = horizontalScan ? image.pixelColor(i, at) : image.pixelColor(at, i);
    if (pixel == lineColour) lines << i;
  }
  return lines;
}

const QStringList ReduxCellsTyped{"0.5", "0.25", "-0.5", "-0.75"};
const QStringList CountCellsTyped{"11", "12", "13", "14"};
constexpr float ReduxTyped[] = {0.5f, 0.25f, -0.5f, -0.75f};
constexpr std::int32_t CountTyped[] = {11, 12, 13, 14};
constexpr float SentinelRedux = 7.0f;
constexpr std::int32_t SentinelCount = 77;

}  // namespace

class TestSettingsWindow : public QObject {
  Q_OBJECT

private slots:
  void init() {
    ResetWorldGlobals();
    QLocale::setDefault(QLocale::c());
  }
  void cleanup() { QLocale::setDefault(QLocale::c()); }

  void windowAndPanelLayout() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    QCOMPARE(w.windowTitle(), QString("Tolvessa - Chemical simulation"));
    QCOMPARE(w.pos(), QPoint(347, 119));
    QCOMPARE(w.size(), QSize(396, 276));
    // The program's own icon, made from data/tolvessa.svg, from the smallest size up.
    QCOMPARE(TApplication::ProgramIcon().availableSizes(),
             (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    QCOMPARE(w.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    QCOMPARE(w.gbSettings->title(), QString("Settings"));
    QCOMPARE(w.gbSettings->geometry(), w.rect());
    QCOMPARE(w.butGo->text(), QString("OK"));
    QCOMPARE(w.butGo->parentWidget(), w.gbSettings);
    QCOMPARE(w.butGo->geometry(), QRect(304, 240, 75, 25));
    QCOMPARE(w.grdSettings->parentWidget(), w.gbSettings);
    QCOMPARE(w.grdSettings->geometry(), QRect(8, 16, 377, 185));
    QCOMPARE(w.grdSettings->columnCount(), 3);
    QVERIFY(!w.grdSettings->horizontalHeader()->isVisible());
    QVERIFY(!w.grdSettings->verticalHeader()->isVisible());
    QVERIFY(!w.timerGo->isActive());
    QCOMPARE(w.timerGo->interval(), 100);
    QVERIFY(!w.BackBuffer && !w.Grid && !w.Closing);

    // The panel keeps filling the client area when the window is resized.
    w.resize(500, 400);
    QCOMPARE(w.gbSettings->geometry(), QRect(0, 0, 500, 400));
  }

  // As rendered: cells 64 wide and 20 high, each followed by a one-pixel grid line; the
  // fixed row and column shaded in the face colour, the others plain.
  void gridCellsAsRendered() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TStringGrid& grid = *shown.window.grdSettings;
    const QImage image = grid.viewport()->grab().toImage();
    QStyleOptionViewItem option;
    const QColor lineColour = QColor::fromRgba(
        static_cast<QRgb>(grid.style()->styleHint(QStyle::SH_Table_GridLineColor, &option, &grid)));
    // One pixel into a cell, clear of its text.
    QCOMPARE(GridLinesAlong(image, lineColour, true, 21 + 1).mid(0, 3), (QList<int>{64, 129, 194}));
    QCOMPARE(GridLinesAlong(image, lineColour, false, 65 + 1).mid(0, 5),
             (QList<int>{20, 41, 62, 83, 104}));
    const QColor face = grid.palette().color(QPalette::Button);
    QCOMPARE(image.pixelColor(1, 1), face);
    QCOMPARE(image.pixelColor(65 + 1, 1), face);
    QCOMPARE(image.pixelColor(1, 2 * 21 + 1), face);
    QCOMPARE(image.pixelColor(2 * 65 + 1, 2 * 21 + 1), grid.palette().color(QPalette::Base));
  }

  void tabOrderStartsAtOk() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QCOMPARE(QApplication::focusWidget(), w.butGo);
    QTest::keyClick(w.butGo, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.grdSettings);
    QTest::keyClick(w.grdSettings, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.butGo);
  }

  // The current cell is always an editable one, whatever key or click tries to leave it.
  void currentCellStaysEditable_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QPoint>("expected");  // column, row
    QTest::newRow("Left from column 1") << 2 << 1 << int(Qt::Key_Left) << 0 << QPoint(1, 2);
    QTest::newRow("Up from row 1") << 1 << 2 << int(Qt::Key_Up) << 0 << QPoint(2, 1);
    QTest::newRow("Home") << 3 << 2 << int(Qt::Key_Home) << 0 << QPoint(1, 3);
    QTest::newRow("Page Up") << 4 << 2 << int(Qt::Key_PageUp) << 0 << QPoint(2, 1);
    QTest::newRow("Ctrl+Home") << 4 << 2 << int(Qt::Key_Home) << int(Qt::ControlModifier)
                               << QPoint(1, 1);
    QTest::newRow("Down still moves") << 1 << 1 << int(Qt::Key_Down) << 0 << QPoint(1, 2);
    QTest::newRow("Right still moves") << 1 << 1 << int(Qt::Key_Right) << 0 << QPoint(2, 1);
  }

  void currentCellStaysEditable() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QPoint, expected);
    TShownWindow shown;
    QVERIFY(shown.ok);
    TStringGrid& grid = *shown.window.grdSettings;
    grid.setFocus();
    grid.setCurrentCell(row, column);
    QTest::keyClick(&grid, static_cast<Qt::Key>(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(QPoint(grid.currentColumn(), grid.currentRow()), expected);
    // Typing then goes into that cell.
    QTest::keyClicks(&grid, "7");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(!TStringGrid::IsFixed(grid.currentColumn(), grid.currentRow()));
  }

  void clickOnAFixedCellLeavesTheCurrentCell() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TStringGrid& grid = *shown.window.grdSettings;
    grid.setCurrentCell(3, 2);
    for (const QPoint cell : {QPoint(0, 2), QPoint(1, 0), QPoint(0, 0)}) {
      const QRect place = grid.visualRect(grid.model()->index(cell.y(), cell.x()));
      QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, place.center());
      QCOMPARE(QPoint(grid.currentColumn(), grid.currentRow()), QPoint(2, 3));
    }
  }

  // Tab and Shift+Tab in an open editor keep what was typed and leave the grid.
  void tabInAnOpenEditorLeavesTheGrid_data() {
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << 0;
    QTest::newRow("Shift+Tab") << int(Qt::ShiftModifier);
  }

  void tabInAnOpenEditorLeavesTheGrid() {
    QFETCH(int, modifiers);
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QLineEdit* editor = TypeIntoOpenEditor(*w.grdSettings, 2, 4, "9");
    QVERIFY(editor != nullptr);
    QTest::keyClick(editor, Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(w.grdSettings->Cell(2, 4), QString("9"));
    QCOMPARE(QApplication::focusWidget(), w.butGo);
    QCOMPARE(QPoint(w.grdSettings->currentColumn(), w.grdSettings->currentRow()), QPoint(2, 4));
  }

  // The caption sits on the frame's top line, a little in from the edge, both clear of the
  // table below them.
  void captionOnTheFrameLine() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    auto* box = qobject_cast<TGroupBox*>(w.gbSettings);
    QVERIFY(box != nullptr);
    const QRect caption = box->CaptionRect();
    const int line = box->FrameTop();
    QVERIFY(caption.left() > 0);
    QVERIFY(caption.top() < line && line < caption.bottom());
    QVERIFY(caption.bottom() < w.grdSettings->y());
    const QImage image = box->grab().toImage();
    const QColor face = box->palette().color(QPalette::Window);
    // The line shows left and right of the caption, not through it.
    QVERIFY(image.pixelColor(caption.left() - 3, line) != face);
    QVERIFY(image.pixelColor(caption.right() + 3, line) != face);
    QCOMPARE(image.pixelColor(caption.left() + 1, line), face);
  }

  void filledTable_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("reduxCells");
    QTest::newRow("point") << QLocale::c() << QStringList{"0.2000", "0.1000", "-0.100", "-0.300"};
    QTest::newRow("comma") << QLocale(QLocale::German)
                           << QStringList{"0,2000", "0,1000", "-0,100", "-0,300"};
  }

  // The table shows the built-in values with the locale's separator, and OK with the table
  // untouched stores values equal to the built-in ones.
  void filledTable() {
    QFETCH(QLocale, locale);
    QFETCH(QStringList, reduxCells);
    QLocale::setDefault(locale);
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    TStringGrid& grid = *w.grdSettings;
    QCOMPARE(grid.RowCount(), 5);
    const QStringList header{"Symbol", "Redux", "Number"};
    const QStringList symbols{"H", "C", "N", "O"};
    const QStringList counts{"32", "4", "3", "6"};
    for (int c = 0; c < 3; ++c) QCOMPARE(grid.Cell(c, 0), header[c]);
    for (int r = 1; r <= 4; ++r) {
      QCOMPARE(grid.Cell(0, r), symbols[r - 1]);
      QCOMPARE(grid.Cell(1, r), reduxCells[r - 1]);
      QCOMPARE(grid.Cell(2, r), counts[r - 1]);
    }

    for (TAtomModel& model : AtomModels) {
      model.Redux = SentinelRedux;
      model.Number = SentinelCount;
    }
    w.butGo->click();
    for (std::size_t i = 0; i < ElementCount; ++i) {
      QVERIFY(SameSingle(AtomModels[i].Redux, BuiltInAtomModels[i].Redux));
      QCOMPARE(AtomModels[i].Number, BuiltInAtomModels[i].Number);
    }
    QVERIFY(!w.gbSettings->isVisible());
    QVERIFY(w.timerGo->isActive());
    w.timerGo->stop();
  }

  void fixedCellsAreNotEditable() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TStringGrid& grid = *shown.window.grdSettings;
    for (int r = 0; r < grid.RowCount(); ++r) {
      for (int c = 0; c < grid.columnCount(); ++c) {
        const bool editable = c >= 1 && r >= 1;
        if (!editable) QTest::ignoreMessage(QtWarningMsg, "edit: editing failed");
        grid.editItem(grid.item(r, c));
        QWidget* editor = grid.indexWidget(grid.model()->index(r, c));
        QCOMPARE(editor != nullptr, editable);
        if (editor) QTest::keyClick(editor, Qt::Key_Escape);
      }
    }
  }

  // A later showing of the window leaves the table's texts alone.
  void tableIsFilledOnce() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    w.grdSettings->SetCell(2, 1, "5");
    w.hide();
    w.show();
    QCOMPARE(w.grdSettings->Cell(2, 1), QString("5"));
  }

  void editedCellsAreStored_data() {
    QTest::addColumn<bool>("leaveEditorOpen");
    QTest::newRow("committed") << false;
    QTest::newRow("editor still open") << true;
  }

  void editedCellsAreStored() {
    QFETCH(bool, leaveEditorOpen);
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    TStringGrid& grid = *w.grdSettings;
    grid.SetCell(1, 2, "1e-3");
    if (leaveEditorOpen) {
      QLineEdit* editor = TypeIntoOpenEditor(grid, 2, 4, "21");
      QVERIFY(editor);
      QCOMPARE(grid.Cell(2, 4), QString("21"));
      QCOMPARE(grid.indexWidget(grid.model()->index(4, 2)), editor);
    } else {
      grid.SetCell(2, 4, "21");
    }
    w.butGo->click();
    QVERIFY(SameSingle(AtomModels[1].Redux, 0.001f));
    QCOMPARE(AtomModels[3].Number, 21);
    QCOMPARE(grid.Cell(2, 4), QString("21"));
    QVERIFY(w.timerGo->isActive());
    w.timerGo->stop();
  }

  // Each keystroke reaches the cell without disturbing the editor's cursor.
  void typingInsideACellsText() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TStringGrid& grid = *shown.window.grdSettings;
    QLineEdit* editor = TypeIntoOpenEditor(grid, 1, 1, "");
    QVERIFY(editor);
    editor->home(false);
    QTest::keyClicks(editor, "12");
    QCOMPARE(editor->text(), QString("120.2000"));
    QCOMPARE(grid.Cell(1, 1), QString("120.2000"));
  }

  // Escape abandons the edit: the cell shows again what it held before.
  void escapeRestoresTheCell() {
    TShownWindow shown;
    QVERIFY(shown.ok);
    TStringGrid& grid = *shown.window.grdSettings;
    QLineEdit* editor = TypeIntoOpenEditor(grid, 2, 3, "999");
    QVERIFY(editor);
    QCOMPARE(grid.Cell(2, 3), QString("999"));
    QTest::keyClick(editor, Qt::Key_Escape);
    QCOMPARE(grid.Cell(2, 3), QString("3"));
  }

  void enterPressesOk_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::newRow("on OK") << "button" << int(Qt::Key_Return);
    QTest::newRow("on the grid") << "grid" << int(Qt::Key_Return);
    QTest::newRow("keypad Enter on the grid") << "grid" << int(Qt::Key_Enter);
    QTest::newRow("in an open cell editor") << "editor" << int(Qt::Key_Return);
  }

  // Enter anywhere in the panel presses OK; typed into an open editor, the text counts.
  void enterPressesOk() {
    QFETCH(QString, focus);
    QFETCH(int, key);
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    QWidget* target = focus == "button" ? static_cast<QWidget*>(w.butGo) : w.grdSettings;
    if (focus == "editor") target = TypeIntoOpenEditor(*w.grdSettings, 2, 1, "9");
    QVERIFY(target);
    const auto modifiers = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    QVERIFY(!w.gbSettings->isVisible());
    QVERIFY(w.timerGo->isActive());
    QCOMPARE(AtomModels[0].Number, focus == "editor" ? 9 : 32);
    w.timerGo->stop();
  }

  void refusedCell_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("count with a trailing space") << 2 << 2 << "7 "
                                                 << "'7 ' is not a valid integer value.";
    QTest::newRow("Redux beyond float") << 1 << 2 << "1e39"
                                        << "Floating point overflow.";
    QTest::newRow("empty Redux") << 1 << 4 << ""
                                 << "'' is not a valid floating point value.";
    QTest::newRow("empty count") << 2 << 1 << ""
                                 << "'' is not a valid integer value.";
    QTest::newRow("point in a comma locale") << 1 << 3 << "0.5"
                                             << "'0.5' is not a valid floating point value.";
  }

  // A refused cell: the report, the rows stored up to it, the panel and the typed text kept;
  // pressing OK again after a correction reads all four rows afresh.
  void refusedCell() {
    QFETCH(int, column);
    QFETCH(int, row);
    QFETCH(QString, text);
    QFETCH(QString, message);
    const bool comma = QTest::currentDataTag() == QByteArray("point in a comma locale");
    if (comma) QLocale::setDefault(QLocale(QLocale::German));
    TShownWindow shown;
    QVERIFY(shown.ok);
    TfrmMain& w = shown.window;
    TStringGrid& grid = *w.grdSettings;
    for (int r = 1; r <= 4; ++r) {
      QString redux = ReduxCellsTyped[r - 1];
      grid.SetCell(1, r, comma ? redux.replace('.', ',') : redux);
      grid.SetCell(2, r, CountCellsTyped[r - 1]);
    }
    grid.SetCell(column, row, text);
    for (TAtomModel& model : AtomModels) {
      model.Redux = SentinelRedux;
      model.Number = SentinelCount;
    }

    TReportCatcher catcher;
    w.butGo->click();
    QCOMPARE(catcher.Texts(), QStringList{message});
    for (int r = 1; r <= 4; ++r) {
      const std::size_t i = static_cast<std::size_t>(r - 1);
      const bool reduxStored = r < row || (r == row && column == 2);
      const bool countStored = r < row;
      QVERIFY2(SameSingle(AtomModels[i].Redux, reduxStored ? ReduxTyped[i] : SentinelRedux),
               qPrintable(QString("row %1").arg(r)));
      QCOMPARE(AtomModels[i].Number, countStored ? CountTyped[i] : SentinelCount);
    }
    QVERIFY(w.gbSettings->isVisible());
    QVERIFY(!w.timerGo->isActive());
    QCOMPARE(grid.Cell(column, row), text);

    QString fixed = column == 1 ? ReduxCellsTyped[row - 1] : CountCellsTyped[row - 1];
    grid.SetCell(column, row, comma ? fixed.replace('.', ',') : fixed);
    w.butGo->click();
    QCOMPARE(catcher.Reports.size(), 1);
    for (std::size_t i = 0; i < ElementCount; ++i) {
      QVERIFY(SameSingle(AtomModels[i].Redux, ReduxTyped[i]));
      QCOMPARE(AtomModels[i].Number, CountTyped[i]);
    }
    QVERIFY(!w.gbSettings->isVisible());
    QVERIFY(w.timerGo->isActive());
    w.timerGo->stop();
  }
};

TOLVESSA_TEST_MAIN(TestSettingsWindow)
#include "test_settings_window.moc"
