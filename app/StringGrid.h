// A plain string grid on QTableWidget: a table of text cells whose first row and first
// column are fixed (shaded, never edited) and whose other cells are edited in place.
// Qt's own header views stay hidden: the fixed cells are ordinary cells, so the grid draws
// and addresses them like the rest. What the user types reaches the cell at every change, so
// a cell always holds what the user sees, also while its editor is still open.
#pragma once

#include <QString>
#include <QTableWidget>

class TStringGrid : public QTableWidget {
  Q_OBJECT

public:
  // Sizes are those of a cell's inside; each cell is followed by its one-pixel grid line.
  TStringGrid(int columnCount, int rowCount, int colWidth, int rowHeight, QWidget* parent);

  // Cells are addressed column first, then row; a cell nobody wrote holds "".
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);

  int RowCount() const { return rowCount(); }
  void SetRowCount(int count);

  static bool IsFixed(int column, int row) { return column < FixedCols || row < FixedRows; }

protected:
  // Enter belongs to the window (its default button), also while a cell is being edited.
  void keyPressEvent(QKeyEvent* event) override;
  // The current cell is always an editable one: keys that would reach the fixed row or
  // column stop at the first editable cell instead.
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  // A click on a fixed cell leaves the current cell where it is.
  void mousePressEvent(QMouseEvent* event) override;
  // Tab and Shift+Tab in an open editor leave the grid for the next control, as they do
  // from the grid itself.
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
  static constexpr int FixedCols = 1;
  static constexpr int FixedRows = 1;
  static constexpr int GridLineWidth = 1;

  void PrepareCells();
  void PrepareCell(int column, int row);
};
