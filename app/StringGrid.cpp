#include "StringGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <QLineEdit>
#include <QStyledItemDelegate>

namespace {
// Writes the editor's text into its cell at every change, so a cell always holds what the
// user sees, also while it is still being edited.
// Escape still gives the cell back the text it had when its editor opened.
class TLiveEditDelegate : public QStyledItemDelegate {
public:
  explicit TLiveEditDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    connect(this, &QAbstractItemDelegate::closeEditor, this, &TLiveEditDelegate::Revert);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      auto* self = const_cast<TLiveEditDelegate*>(this);
      connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
      line->setProperty(CellProperty, QVariant::fromValue(QPersistentModelIndex(index)));
      line->setProperty(OriginalTextProperty, index.data(Qt::EditRole));
    }
    return editor;
  }

  // The cell changed because its editor wrote it: setting the same text back would only
  // move the cursor to the end.
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const auto* line = qobject_cast<const QLineEdit*>(editor);
    if (line != nullptr && line->text() == index.data(Qt::EditRole).toString()) return;
    QStyledItemDelegate::setEditorData(editor, index);
  }

private:
  static constexpr const char* CellProperty = "tolvessaCell";
  static constexpr const char* OriginalTextProperty = "tolvessaOriginalText";

  void Revert(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    if (hint != QAbstractItemDelegate::RevertModelCache) return;
    const auto cell = editor->property(CellProperty).value<QPersistentModelIndex>();
    if (cell.isValid())
      const_cast<QAbstractItemModel*>(cell.model())
          ->setData(cell, editor->property(OriginalTextProperty), Qt::EditRole);
  }
};
}  // namespace

TStringGrid::TStringGrid(int columnCount, int rowCount, int colWidth, int rowHeight,
                         QWidget* parent)
    : QTableWidget(parent) {
  for (QHeaderView* header : {horizontalHeader(), verticalHeader()}) {
    header->hide();
    header->setMinimumSectionSize(1);
    header->setSectionResizeMode(QHeaderView::Fixed);
  }
  // Qt draws a cell's grid line inside its section, on the right and bottom edge.
  horizontalHeader()->setDefaultSectionSize(colWidth + GridLineWidth);
  verticalHeader()->setDefaultSectionSize(rowHeight + GridLineWidth);
  setShowGrid(true);
  setSortingEnabled(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Tab leaves the grid for the next control, as in a grid without tab navigation.
  setTabKeyNavigation(false);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                  QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
  setItemDelegate(new TLiveEditDelegate(this));
  setColumnCount(columnCount);
  SetRowCount(rowCount);
}

QString TStringGrid::Cell(int column, int row) const {
  const QTableWidgetItem* cell = item(row, column);
  return cell != nullptr ? cell->text() : QString();
}

void TStringGrid::SetCell(int column, int row, const QString& text) {
  item(row, column)->setText(text);
}

void TStringGrid::SetRowCount(int count) {
  setRowCount(count);
  PrepareCells();
  if (currentItem() == nullptr && count > FixedRows && columnCount() > FixedCols)
    setCurrentCell(FixedRows, FixedCols);
}

void TStringGrid::PrepareCells() {
  for (int row = 0; row < rowCount(); ++row)
    for (int column = 0; column < columnCount(); ++column)
      if (item(row, column) == nullptr) PrepareCell(column, row);
}

// Every cell gets its item up front: a missing item would be editable by default.
void TStringGrid::PrepareCell(int column, int row) {
  auto* cell = new QTableWidgetItem;
  if (IsFixed(column, row)) {
    cell->setFlags(Qt::ItemIsEnabled);
    cell->setBackground(palette().button());
  } else {
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);
  }
  setItem(row, column, cell);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->ignore();
    return;
  }
  QTableWidget::keyPressEvent(event);
}

QModelIndex TStringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
  const QModelIndex target = QTableWidget::moveCursor(cursorAction, modifiers);
  if (!target.isValid() || !IsFixed(target.column(), target.row())) return target;
  return model()->index(std::max(target.row(), FixedRows), std::max(target.column(), FixedCols));
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
  const QModelIndex cell = indexAt(event->position().toPoint());
  if (cell.isValid() && IsFixed(cell.column(), cell.row())) {
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QTableWidget::mousePressEvent(event);
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  if (hint != QAbstractItemDelegate::EditNextItem &&
      hint != QAbstractItemDelegate::EditPreviousItem) {
    QTableWidget::closeEditor(editor, hint);
    return;
  }
  QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
  QWidget::focusNextPrevChild(hint == QAbstractItemDelegate::EditNextItem);
}
