#include "FieldView.h"

#include <QPainter>
#include <QRegion>
#include <QFontMetrics>
#include <algorithm>

#include "TBitmap.h"

// TBitmap keeps 0xFFRRGGBB words, which is QImage's RGB32 on every machine, and the layout
// of the backing store on X11 and most desktops: painting the frame is a plain copy.
QImage FrameImage(const TBitmap& bitmap) {
  static_assert(sizeof(TPixel) == 4);
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                bitmap.Width() * static_cast<int>(sizeof(TPixel)), QImage::Format_RGB32);
}

TFieldView::TFieldView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted below, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFieldView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // High-DPI screens enlarge the frame: nearest neighbour keeps every disc crisp.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (buffer_ == nullptr) {
    // No field (the run is over): the window's plain face.
    painter.fillRect(rect(), palette().window());
    return;
  }
  QRect shown;
  {
    const QImage frame = FrameImage(*buffer_);
    shown = rect().intersected(frame.rect());
    painter.drawImage(shown.topLeft(), frame, shown);
  }
  // A window enlarged beyond the buffer shows black there: the colour of the empty field,
  // so the field reads as one dark area rather than a picture on a grey face.
  for (const QRect& beyond : QRegion(rect()).subtracted(QRegion(shown)))
    painter.fillRect(beyond, Qt::black);
  if (!overlay_.isEmpty()) PaintOverlay(painter);
}

void TFieldView::PaintOverlay(QPainter& painter) const {
  constexpr int Margin = 6;
  const QFontMetrics metrics = painter.fontMetrics();
  int width = 0;
  for (const QString& line : overlay_) width = std::max(width, metrics.horizontalAdvance(line));
  const QRect box(Margin, Margin, width + 2 * Margin,
                  metrics.lineSpacing() * static_cast<int>(overlay_.size()) + 2 * Margin);
  painter.fillRect(box, QColor(0, 0, 0, 170));
  painter.setPen(Qt::white);
  painter.drawText(box.adjusted(Margin, Margin, -Margin, -Margin), Qt::AlignLeft | Qt::AlignTop,
                   overlay_.join(u'\n'));
}
