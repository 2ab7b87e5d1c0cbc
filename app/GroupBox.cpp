#include "GroupBox.h"

#include <QPainter>
#include <QRegion>
#include <qdrawutil.h>

namespace {
constexpr int CaptionIndent = 8;
constexpr int CaptionPadding = 2;  // each side, so the line stops short of the text
}  // namespace

TGroupBox::TGroupBox(const QString& caption, QWidget* parent) : QGroupBox(caption, parent) {}

QRect TGroupBox::CaptionRect() const {
  const QFontMetrics metrics = fontMetrics();
  return {CaptionIndent, 0, metrics.horizontalAdvance(title()) + 2 * CaptionPadding,
          metrics.height()};
}

int TGroupBox::FrameTop() const { return fontMetrics().height() / 2; }

// An etched frame (a dark line with a light one inside) drawn here, not by the style: styles
// such as Fusion push their group box frame below the caption, where the table would hide it.
void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect caption = CaptionRect();
  painter.save();
  painter.setClipRegion(QRegion(rect()).subtracted(QRegion(caption)));
  qDrawShadeRect(&painter, rect().adjusted(0, FrameTop(), 0, 0), palette(), true, 1, 0);
  painter.restore();
  painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
  painter.drawText(caption, Qt::AlignCenter | Qt::TextShowMnemonic, title());
}
