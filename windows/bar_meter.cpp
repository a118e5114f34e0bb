/*
 * Draws a horizontal level meter: a white sunken well with a bevelled edge and a solid bar whose
 * width is proportional to the level, clamped to kMeterMin..kMeterMax. SetLevel stores a new level
 * and schedules a repaint only when it changed; paintEvent draws the bevel, then asks FilledWidth
 * for the bar's width inside it.
 */
#include "windows/bar_meter.h"

#include <QPainter>
#include <algorithm>

namespace tally {
namespace {

// A sunken well with a solid bar, drawn left to right.
const QColor kWellColor(255, 255, 255);
const QColor kBarColor(0, 0, 128);
const QColor kShadowColor(128, 128, 128);
const QColor kLightColor(255, 255, 255);
const QColor kDarkColor(64, 64, 64);
constexpr int kBorderPx = 2;

}  // namespace

BarMeter::BarMeter(QWidget* parent) : QWidget(parent) {}

// An equal level returns early, so setting the same value repeatedly costs no repaint.
void BarMeter::SetLevel(int16_t level) {
    if (level == m_level) {
        return;
    }
    m_level = level;
    update();
}

BarMeter* BarMeter::Copy() const {
    auto* meter = new BarMeter(parentWidget());
    meter->setGeometry(geometry());
    meter->setPalette(palette());
    meter->m_level = m_level;
    return meter;
}

int BarMeter::FilledWidth(int innerWidth, int16_t level) {
    // Clamping first makes out-of-range levels draw an empty or full bar: -5 fills nothing, 150
    // fills the whole width.
    const int clamped = std::clamp<int>(level, kMeterMin, kMeterMax);
    // Integer division rounds down: an inner width of 96 at level 33 gives 96*33/100 = 31 pixels,
    // at level 100 all 96.
    return innerWidth * clamped / kMeterMax;
}

void BarMeter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect outer = rect();
    painter.fillRect(outer, kWellColor);

    // Sunken edge: dark on the top and left, light on the bottom and right.
    painter.setPen(kShadowColor);
    painter.drawLine(outer.topLeft(), outer.topRight());
    painter.drawLine(outer.topLeft(), outer.bottomLeft());
    painter.setPen(kDarkColor);
    painter.drawLine(outer.topLeft() + QPoint(1, 1), outer.topRight() + QPoint(-1, 1));
    painter.drawLine(outer.topLeft() + QPoint(1, 1), outer.bottomLeft() + QPoint(1, -1));
    painter.setPen(kLightColor);
    painter.drawLine(outer.bottomLeft(), outer.bottomRight());
    painter.drawLine(outer.topRight(), outer.bottomRight());

    // For a 100x20 widget the outer rect runs from (0,0) to (99,19); the inner one runs from (2,2)
    // to (98,18), 97 wide, inside both dark edge lines and the single light one.
    const QRect inner = outer.adjusted(kBorderPx, kBorderPx, -kBorderPx + 1, -kBorderPx + 1);
    const int filled = FilledWidth(inner.width(), m_level);
    // At level 0, or in a well too narrow to fill, no bar is drawn.
    if (filled > 0) {
        painter.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), kBarColor);
    }
}

}  // namespace tally
