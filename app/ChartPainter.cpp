#include "ChartPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <vector>

namespace {
constexpr int Margin = 6;
constexpr int ScaleWidth = 30;   // the counts' labels, left of the lines
constexpr int LegendWidth = 92;  // a swatch, the formula and its latest count
constexpr int Swatch = 10;
const QColor Background(16, 16, 16);
const QColor Frame(96, 96, 96);
const QColor Label(200, 200, 200);

QColor ColourOf(const TChartSeries& series) {
  return QColor::fromRgb(TChart::Colours.at(series.Colour));
}

int Highest(const std::vector<TChartSeries>& series) {
  int highest = 1;
  for (const TChartSeries& line : series)
    for (const int count : line.Counts) highest = std::max(highest, count);
  return highest;
}
}  // namespace

QImage ChartImage(const TChart& chart, const QFont& font, qreal devicePixelRatio) {
  QImage image(ChartSize * devicePixelRatio, QImage::Format_RGB32);
  image.setDevicePixelRatio(devicePixelRatio);
  image.fill(Background);
  QPainter painter(&image);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  painter.setPen(Frame);
  painter.drawRect(QRect(QPoint(0, 0), ChartSize).adjusted(0, 0, -1, -1));

  const QRect plot(Margin + ScaleWidth, Margin + metrics.ascent() / 2,
                   ChartSize.width() - 2 * Margin - ScaleWidth - LegendWidth,
                   ChartSize.height() - 2 * Margin - metrics.height() - metrics.ascent() / 2);
  painter.drawLine(plot.bottomLeft(), plot.bottomRight());
  painter.drawLine(plot.bottomLeft(), plot.topLeft());

  const std::vector<TChartSeries> series = chart.Series();
  const int highest = Highest(series);
  painter.setPen(Label);
  const QRect scale(Margin, plot.top() - metrics.ascent(), ScaleWidth - 4,
                    plot.height() + metrics.height());
  painter.drawText(scale, Qt::AlignRight | Qt::AlignTop, QString::number(highest));
  painter.drawText(scale, Qt::AlignRight | Qt::AlignBottom, QStringLiteral("0"));
  const QRect steps(plot.left(), plot.bottom() + 2, plot.width(), metrics.height());
  painter.drawText(steps, Qt::AlignLeft, QStringLiteral("step %1").arg(chart.FirstStep()));
  painter.drawText(steps, Qt::AlignRight, QString::number(chart.LastStep()));

  // The ring's whole width is the plot's: a young run's lines grow from the left. Thin and
  // not smoothed, they cost a third of smooth ones, and the counts step as whole numbers.
  const double xStep = static_cast<double>(plot.width()) / (TChart::SamplesKept - 1);
  const double yScale = static_cast<double>(plot.height()) / highest;
  for (const TChartSeries& line : series) {
    QPolygonF points;
    points.reserve(static_cast<qsizetype>(line.Counts.size()));
    for (std::size_t i = 0; i < line.Counts.size(); ++i)
      points << QPointF(plot.left() + xStep * static_cast<double>(i),
                        plot.bottom() - yScale * line.Counts[i]);
    painter.setPen(QPen(ColourOf(line), 1));
    painter.drawPolyline(points);
  }

  const int legendLeft = plot.right() + 2 * Margin;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const int top = Margin + static_cast<int>(i) * metrics.lineSpacing();
    painter.fillRect(legendLeft, top + (metrics.height() - Swatch) / 2, Swatch, Swatch,
                     ColourOf(series[i]));
    painter.setPen(Label);
    const int latest = series[i].Counts.empty() ? 0 : series[i].Counts.back();
    painter.drawText(QRect(legendLeft + Swatch + 4, top, LegendWidth - Swatch - 4, metrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(series[i].Formula) + ' ' + QString::number(latest));
  }
  return image;
}
