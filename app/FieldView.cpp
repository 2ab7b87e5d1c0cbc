#include "FieldView.h"

#include <QPainter>
#include <QRegion>
#include <QFontMetrics>
#include <algorithm>
#include <bit>

#include "TBitmap.h"

// TBitmap keeps 0x00BBGGRR words, i.e. bytes R, G, B, unused on a little-endian machine,
// which is QImage's RGBX8888 as it is: the frame is shown without converting a pixel.
static_assert(std::endian::native == std::endian::little,
              "TBitmap's pixels are RGBX8888 only on little-endian machines");

QImage FrameImage(const TBitmap& bitmap) {
  return QImage(reinterpret_cast<const uchar*>(bitmap.Bits()), bitmap.Width(), bitmap.Height(),
                bitmap.Width() * 4, QImage::Format_RGBX8888);
}

TFieldView::TFieldView(QWidget* parent) : QWidget(parent) {
  // Every pixel is painted below, so Qt need not clear the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TFieldView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // High-DPI screens enlarge the frame: nearest neighbour keeps every disc crisp.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  QRect shown;
  if (buffer_ != nullptr) {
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
