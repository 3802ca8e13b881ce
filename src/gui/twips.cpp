#include "gui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <cmath>

namespace vvc::gui {

int LogicalDpi(const QWidget* w) {
    if (w) return w->logicalDpiX();
    if (QScreen* s = QGuiApplication::primaryScreen()) return static_cast<int>(std::lround(s->logicalDotsPerInchX()));
    return 96;
}

int TwipsToPixels(int twips, int dpi) {
    // Positions come from a file a person can edit: keep absurd values inside what a
    // widget can take instead of overflowing.
    const double px = std::round(static_cast<double>(twips) * dpi / kTwipsPerInch);
    constexpr double kLimit = 1 << 20;
    return static_cast<int>(px < -kLimit ? -kLimit : px > kLimit ? kLimit : px);
}

int PixelsToTwips(int pixels, int dpi) {
    return static_cast<int>(std::lround(static_cast<double>(pixels) * kTwipsPerInch / dpi));
}

int TwipsToPixels(int twips, const QWidget* w) { return TwipsToPixels(twips, LogicalDpi(w)); }

QRect TwipsRect(int left, int top, int width, int height, const QWidget* w) {
    const int dpi = LogicalDpi(w);
    return QRect(TwipsToPixels(left, dpi), TwipsToPixels(top, dpi), TwipsToPixels(width, dpi),
                 TwipsToPixels(height, dpi));
}

// The twips a child was placed at are kept beside it, so reading them back is exact
// (pixels round).
static const char* const kLeftProp = "vvcLeftTwips";
static const char* const kTopProp = "vvcTopTwips";

void PlaceTwips(QWidget* child, int left, int top, int width, int height) {
    child->setGeometry(TwipsRect(left, top, width, height, child));
    child->setProperty(kLeftProp, left);
    child->setProperty(kTopProp, top);
}

void MoveTwips(QWidget* child, int left, int top) {
    const int dpi = LogicalDpi(child);
    child->move(TwipsToPixels(left, dpi), TwipsToPixels(top, dpi));
    child->setProperty(kLeftProp, left);
    child->setProperty(kTopProp, top);
}

int LeftTwips(const QWidget* child) {
    const QVariant v = child->property(kLeftProp);
    return v.isValid() ? v.toInt() : PixelsToTwips(child->x(), LogicalDpi(child));
}

int TopTwips(const QWidget* child) {
    const QVariant v = child->property(kTopProp);
    return v.isValid() ? v.toInt() : PixelsToTwips(child->y(), LogicalDpi(child));
}

}  // namespace vvc::gui
