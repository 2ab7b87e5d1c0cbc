// A group box drawn the way a desktop dialog draws one: the frame's top line runs through
// the middle of the caption, which sits a little in from the left edge, so a control placed
// just below the caption leaves both in view.
#pragma once

#include <QGroupBox>

class TGroupBox : public QGroupBox {
  Q_OBJECT

public:
  TGroupBox(const QString& caption, QWidget* parent);

  // Where the caption is drawn, in the box's coordinates.
  QRect CaptionRect() const;
  // The frame's top line, in the box's coordinates.
  int FrameTop() const;

protected:
  void paintEvent(QPaintEvent* event) override;
};
