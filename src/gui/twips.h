#pragma once
// Positions and sizes of the windows are kept in twips (1/1440 inch), as the
// client configuration file stores them: 15 twips a pixel at 96 logical DPI,
// scaled with the screen's logical DPI.
#include <QRect>

class QWidget;

namespace vvc::gui {

inline constexpr int kTwipsPerInch = 1440;

// Logical DPI of the screen `w` is on (the primary screen when w is null or not shown yet).
int LogicalDpi(const QWidget* w = nullptr);

// Twips -> pixels and back, rounded to the nearest.
int TwipsToPixels(int twips, int dpi);
int PixelsToTwips(int pixels, int dpi);
int TwipsToPixels(int twips, const QWidget* w = nullptr);

// A rectangle (left, top, width, height in twips) in pixels.
QRect TwipsRect(int left, int top, int width, int height, const QWidget* w = nullptr);

// Places a child at a position and size in twips.
void PlaceTwips(QWidget* child, int left, int top, int width, int height);
// Moves a child to a position in twips, keeping its size.
void MoveTwips(QWidget* child, int left, int top);

// Position of a child in twips (as placed).
int LeftTwips(const QWidget* child);
int TopTwips(const QWidget* child);

}  // namespace vvc::gui
