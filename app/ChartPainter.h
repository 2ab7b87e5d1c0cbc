// The chart of the chemistry as the window draws it over the field: a line per formula of
// the commonest molecules over the last few thousand steps, and a legend of them.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>

#include "Chart.h"

// Its place on the field, bottom left, clear of the readout at the top.
inline constexpr QSize ChartSize(330, 160);
inline constexpr QPoint ChartPlace(6, 600 - 160 - 6);

// The chart drawn afresh, opaque, for a screen of this device pixel ratio.
QImage ChartImage(const TChart& chart, const QFont& font, qreal devicePixelRatio);
