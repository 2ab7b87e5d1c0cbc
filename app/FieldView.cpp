#include "FieldView.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QWindow>
#include <algorithm>
#include <utility>
#include <vector>

#include "TBitmap.h"

namespace {
constexpr int OverlayMargin = 6;
// Rectangles of a band this close side by side are sent as one: each rectangle is a request
// of its own to the window system, dearer than the pixels between.
constexpr int ColumnGap = 64;
}  // namespace

QRegion RepaintRegion(std::vector<TBitmap::TBox> boxes) {
  std::sort(boxes.begin(), boxes.end(),
            [](const TBitmap::TBox& a, const TBitmap::TBox& b) { return a.Top < b.Top; });
  QRegion region;
  std::vector<std::pair<int, int>> columns;
  for (std::size_t first = 0; first < boxes.size();) {
    // A band: the rows of boxes that overlap, row-wise, one after another.
    const int top = boxes[first].Top;
    int bottom = boxes[first].Bottom;
    std::size_t end = first + 1;
    for (; end < boxes.size() && boxes[end].Top < bottom; ++end)
      bottom = std::max(bottom, boxes[end].Bottom);
    columns.clear();
    for (std::size_t i = first; i < end; ++i) columns.emplace_back(boxes[i].Left, boxes[i].Right);
    std::sort(columns.begin(), columns.end());
    auto [left, right] = columns.front();
    for (const auto& [from, to] : columns) {
      if (from > right + ColumnGap) {
        region += QRect(left, top, right - left, bottom - top);
        left = from;
      }
      right = std::max(right, to);
    }
    region += QRect(left, top, right - left, bottom - top);
    first = end;
  }
  return region;
}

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

void TFieldView::SetBuffer(TBitmap* buffer) {
  buffer_ = buffer;
  update();
}

void TFieldView::SetOverlay(QStringList lines) {
  if (lines == overlay_) return;
  std::vector<QStaticText> text;
  std::vector<int> widths;
  const QFontMetrics metrics = fontMetrics();
  int width = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const auto kept = static_cast<std::size_t>(i);
    if (i < overlay_.size() && overlay_[i] == lines[i]) {
      text.push_back(overlayText_[kept]);
      widths.push_back(overlayWidths_[kept]);
    } else {
      QStaticText line(lines[i]);
      line.setTextFormat(Qt::PlainText);
      line.prepare(QTransform(), font());
      text.push_back(std::move(line));
      widths.push_back(metrics.horizontalAdvance(lines[i]));
    }
    width = std::max(width, widths.back());
  }
  const QRect box = lines.isEmpty()
                        ? QRect()
                        : QRect(OverlayMargin, OverlayMargin, width + 2 * OverlayMargin,
                                metrics.lineSpacing() * static_cast<int>(lines.size()) +
                                    2 * OverlayMargin);
  overlayChanged_ += overlayBox_;
  overlayChanged_ += box;
  overlay_ = std::move(lines);
  overlayText_ = std::move(text);
  overlayWidths_ = std::move(widths);
  overlayBox_ = box;
}

void TFieldView::SetChart(QImage chart, QPoint place) {
  overlayChanged_ += chartBox_;
  chartBox_ = chart.isNull() ? QRect() : QRect(place, chart.deviceIndependentSize().toSize());
  chart_ = std::move(chart);
  overlayChanged_ += chartBox_;
}

// Copying the whole frame into the backing store and on to the server is most of what a
// frame costs; a frame differs from the last only around the discs, old and new.
void TFieldView::ShowFrame() {
  QRegion changed = std::exchange(overlayChanged_, QRegion());
  if (buffer_ != nullptr) {
    changed += RepaintRegion(buffer_->Changes());
    buffer_->ForgetChanges();
  }
  // A window that is not on the screen keeps what is to be repainted until it is again:
  // one rectangle, rather than a region that grows with every frame.
  const QWindow* shown = window()->windowHandle();
  if (shown == nullptr || !shown->isExposed()) {
    repaint();
    return;
  }
  repaint(changed);
}

void TFieldView::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // High-DPI screens enlarge the frame: nearest neighbour keeps every disc crisp.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  if (buffer_ == nullptr) {
    // No field (the run is over): the window's plain face.
    painter.fillRect(rect(), palette().window());
    return;
  }
  const QImage frame = FrameImage(*buffer_);
  const QRect shown = rect().intersected(frame.rect());
  const QRect& overlay = overlayBox_;
  // Clipped to one rectangle at a time, drawing the frame is a copy row by row; clipped to
  // the whole region it would go span by span, on Qt's pool threads.
  for (const QRect& part : event->region()) {
    painter.setClipRect(part);
    const QRect inside = part.intersected(shown);
    if (!inside.isEmpty()) painter.drawImage(inside.topLeft(), frame, inside);
    // A window enlarged beyond the buffer shows black there: the colour of the empty
    // field, so the field reads as one dark area rather than a picture on a grey face.
    if (!shown.contains(part))
      for (const QRect& beyond : QRegion(part).subtracted(QRegion(shown)))
        painter.fillRect(beyond, Qt::black);
    const QRect chartPart = part.intersected(chartBox_);
    if (!chartPart.isEmpty()) {
      painter.setClipRect(chartPart);
      painter.drawImage(chartBox_.topLeft(), chart_);
    }
  }
  // Once, over whatever of it is repainted: its text is dearer than its pixels.
  if (!overlay.isEmpty() && event->region().intersects(overlay)) {
    painter.setClipRect(overlay);
    PaintOverlay(painter);
  }
}

void TFieldView::PaintOverlay(QPainter& painter) const {
  painter.fillRect(overlayBox_, QColor(0, 0, 0, 170));
  painter.setPen(Qt::white);
  const int lineSpacing = painter.fontMetrics().lineSpacing();
  for (std::size_t i = 0; i < overlayText_.size(); ++i)
    painter.drawStaticText(2 * OverlayMargin, 2 * OverlayMargin + static_cast<int>(i) * lineSpacing,
                           overlayText_[i]);
}
