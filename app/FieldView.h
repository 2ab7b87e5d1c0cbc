// Shows the back buffer on the window: one buffer pixel per logical pixel, from the
// top-left corner, as much as the client area holds; never smoothed on high-DPI screens.
#pragma once

#include <QImage>
#include <QRegion>
#include <QStaticText>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "TBitmap.h"

// The bitmap's pixels as an image, without copying them: valid while the bitmap lives and
// is not written.
QImage FrameImage(const TBitmap& bitmap);

// What to repaint for a bitmap's changed boxes: every pixel of them, in bands of rows, each
// band a few rectangles across, none cut by another. The window system takes each
// rectangle as a request of its own, so few rectangles with a little more area in them
// beat the exact union of the boxes, whose bands cut each other into many.
QRegion RepaintRegion(std::vector<TBitmap::TBox> boxes);

class TFieldView : public QWidget {
  Q_OBJECT

public:
  explicit TFieldView(QWidget* parent);

  // The image to show; it must outlive the view or be replaced first. Without one the view
  // shows the window's face colour. The whole view is repainted.
  void SetBuffer(TBitmap* buffer);
  // Text drawn over the image, top left; none when empty. Shown with the next frame.
  void SetOverlay(QStringList lines);
  const QStringList& Overlay() const { return overlay_; }
  // An opaque picture over the image at `place`, hiding the field beneath it; none when
  // null. Shown with the next frame.
  void SetChart(QImage chart, QPoint place);
  bool ChartShown() const { return !chart_.isNull(); }
  // Shows the image as it is now, before returning: the parts of it that changed since it
  // was last shown, and the overlay where that changed. Everything else on the screen is
  // already what a full repaint would give.
  void ShowFrame();

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void PaintOverlay(QPainter& painter) const;

  TBitmap* buffer_ = nullptr;
  // The overlay's lines laid out once each, with their widths: most stay the same from one
  // frame to the next, and laying text out costs more than drawing it.
  QStringList overlay_;
  std::vector<QStaticText> overlayText_;
  std::vector<int> overlayWidths_;
  QRect overlayBox_;
  QImage chart_;
  QRect chartBox_;
  // What the overlay or the chart covered or covers, since it changed: to be repainted
  // with the frame.
  QRegion overlayChanged_;
};
