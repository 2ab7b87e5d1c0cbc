// Shows the back buffer on the window: one buffer pixel per logical pixel, from the
// top-left corner, as much as the client area holds; never smoothed on high-DPI screens.
#pragma once

#include <QWidget>

class TBitmap;

class TFieldView : public QWidget {
  Q_OBJECT

public:
  explicit TFieldView(QWidget* parent);

  // The image to show; it must outlive the view or be replaced first.
  void SetBuffer(const TBitmap* buffer) { buffer_ = buffer; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  const TBitmap* buffer_ = nullptr;
};
