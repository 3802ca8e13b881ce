#pragma once
// The program's look, one home for every window: calm colours, the title and
// label styles and the decoration pieces (frames, the emblem, rules).
#include <QColor>
#include <QLabel>
#include <QWidget>

namespace vvc::gui::look {

// Colours.
QColor WindowBackground();  // warm off-white
QColor Ink();               // text
QColor Accent();            // dark teal of titles and frames
QColor FaceOrange();        // picture button face
QColor FaceOrangeLight();
QColor FaceEdge();
QColor FaceInk();           // word on the face

// Scales a font, whether it is sized in points or pixels.
void ScaleFont(QFont& f, double scale);

// Fonts, relative to the application font.
QFont TitleFont(const QWidget* w, double scale = 1.45);
QFont HeadingFont(const QWidget* w);
QFont FaceFont(const QWidget* w);  // the word on a picture button

}  // namespace vvc::gui::look

namespace vvc::gui {

// Background and palette of a window.
void ApplyWindowLook(QWidget* window);

// A label with its control name, its text and that text as its accessible name.
QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text);
// A title label (larger, bold, accent colour).
QLabel* MakeTitle(QWidget* parent, const char* objectName, const QString& text, double scale = 1.45);

// Decoration: a shape drawn behind other controls: a rounded panel, or the band
// across the bottom of a window that holds its buttons.
class Shape : public QWidget {
public:
    enum class Style { Panel, Band };
    Shape(QWidget* parent, const char* objectName, Style style = Style::Panel);
protected:
    void paintEvent(QPaintEvent*) override;
private:
    Style style_;
};

// Decoration: the program's emblem (a shield with a keyhole), also used as the icon.
class Emblem : public QWidget {
public:
    Emblem(QWidget* parent, const char* objectName);
    static void Paint(QPainter& p, const QRectF& r);
protected:
    void paintEvent(QPaintEvent*) override;
};

// Decoration: a horizontal rule.
class Rule : public QWidget {
public:
    Rule(QWidget* parent, const char* objectName);
protected:
    void paintEvent(QPaintEvent*) override;
};

// The program's icon, drawn from the emblem.
QIcon ProgramIcon();

}  // namespace vvc::gui
