#pragma once
// Window measures are kept in twips (1/1440 inch) as the layout tables give them, and converted
// at 15 twips per pixel (96 dots per inch) in one place.

#include <QFont>
#include <QPushButton>
#include <QRect>
#include <QString>

namespace tally {

inline constexpr int kTwipsPerPixel = 15;

constexpr int Px(int twips) {
    return twips / kTwipsPerPixel;
}
constexpr int Twips(int pixels) {
    return pixels * kTwipsPerPixel;
}

// A rectangle given as left, top, width x height in twips.
inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// The program's typeface; fonts-liberation supplies a metric twin of Arial.
inline constexpr const char* kFontFamily = "Arial";

// The operator windows' point sizes: text boxes and labels, and buttons and check boxes.
inline constexpr double kTextPoints = 9.75;
inline constexpr double kButtonPoints = 8.25;

// A point size such as 9.75 or 8.25, optionally bold or underlined.
inline QFont ArialFont(double points, bool bold = false, bool underline = false) {
    QFont font(QString::fromLatin1(kFontFamily));
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// The login and poll windows: fixed single border with minimise and close boxes, no maximise box.
inline constexpr Qt::WindowFlags kFixedWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
// The setup dialogs: fixed single border, no control box: a title and nothing else.
inline constexpr Qt::WindowFlags kTitleOnlyDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// A push button of the operator windows: its caption, place and the buttons' font.
inline QPushButton* NewButton(QWidget* parent, const char* caption, const QRect& place) {
    auto* button = new QPushButton(QString::fromLatin1(caption), parent);
    button->setFont(ArialFont(kButtonPoints));
    button->setGeometry(place);
    return button;
}

}  // namespace tally
