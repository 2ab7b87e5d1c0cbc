// Shows the back buffer on the window: one buffer pixel per logical pixel, from the
// top-left corner, as much as the client area holds; never smoothed on high-DPI screens.
#pragma once

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <utility>

class TBitmap;

// The bitmap's pixels as an image, without copying them: valid while the bitmap lives and
// is not written.
QImage FrameImage(const TBitmap& bitmap);

class TFieldView : public QWidget {
  Q_OBJECT

public:
  explicit TFieldView(QWidget* parent);

  // The image to show; it must outlive the view or be replaced first. Without one the view
  // shows the window's face colour.
  void SetBuffer(const TBitmap* buffer) { buffer_ = buffer; }
  // Text drawn over the image, top left; none when empty.
  void SetOverlay(QStringList lines) { overlay_ = std::move(lines); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void PaintOverlay(QPainter& painter) const;

  const TBitmap* buffer_ = nullptr;
  QStringList overlay_;
};
