/*
 * Draws the program's icon from a fixed list of shapes on a 64-unit grid and packs the results
 * into one QIcon. ProgramIcon calls Draw once per listed size and once at the grid's own size, so
 * Qt can choose the closest pixmap.
 */
#include "windows/program_icon.h"

#include <QPainter>
#include <QPixmap>
#include <array>

namespace tally {
namespace {

// The picture on a 64 by 64 grid, as in packaging/tallyhand.svg.
constexpr int kGrid = 64;
constexpr std::array<int, 4> kSizes{16, 24, 32, 48};

struct Shape {
    QRectF rect;
    double radius;
    QColor fill;
};

// Each call paints a fresh transparent square and scales the grid to it. At size 16 the factor is
// 0.25, so the board's 10,8,44,52 lands on 2.5,2,11,13 pixels.
QPixmap Draw(int size) {
    static const Shape kShapes[] = {
        {{10, 8, 44, 52}, 5, QColor(0x8a, 0x5a, 0x2b)},   // the board
        {{15, 14, 34, 42}, 2, QColor(0xfd, 0xfd, 0xf8)},  // the sheet
        {{19, 22, 24, 7}, 0, QColor(0x2e, 0x7d, 0x32)},   // three bars
        {{19, 33, 14, 7}, 0, QColor(0x15, 0x65, 0xc0)},
        {{19, 44, 20, 7}, 0, QColor(0xc6, 0x28, 0x28)},
    };
    constexpr double kClipStroke = 2;
    const QRectF clip(23, 4, 18, 10);

    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(static_cast<double>(size) / kGrid, static_cast<double>(size) / kGrid);
    painter.setPen(Qt::NoPen);
    // Shapes are filled in array order, each over the earlier ones, with no outline because the
    // pen was cleared above.
    for (const Shape& shape : kShapes) {
        painter.setBrush(shape.fill);
        painter.drawRoundedRect(shape.rect, shape.radius, shape.radius);
    }
    // The clip is painted last so it covers the board's top edge. It is the only shape with an
    // outline, and the stroke scales too: 2 grid units become half a pixel at size 16.
    painter.setBrush(QColor(0x9a, 0xa3, 0xad));
    painter.setPen(QPen(QColor(0x5c, 0x66, 0x70), kClipStroke));
    painter.drawRoundedRect(clip, 3, 3);
    return pixmap;
}

}  // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (int size : kSizes)
        icon.addPixmap(Draw(size));
    icon.addPixmap(Draw(kGrid));
    return icon;
}

}  // namespace tally
