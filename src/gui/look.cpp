/*
 * Supplies the shared colours, fonts and decoration widgets that give every window the same look.
 * Fonts are built from a widget's own font, made bold and scaled through ScaleFont, so they follow
 * the application font. ApplyWindowLook sets a window's palette and its icon, and the icon is
 * drawn by Emblem::Paint at several pixmap sizes. Shape, Emblem and Rule only paint: they let
 * mouse clicks through and never take the focus, so they can sit behind or between real controls.
 */
#include "gui/look.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

namespace vvc::gui::look {

QColor WindowBackground() { return QColor(0xF6, 0xF3, 0xEE); }
QColor Ink() { return QColor(0x2B, 0x2B, 0x2B); }
QColor Accent() { return QColor(0x1F, 0x4E, 0x5A); }
QColor FaceOrange() { return QColor(0xEE, 0x8A, 0x2A); }
QColor FaceOrangeLight() { return QColor(0xF6, 0xAE, 0x5C); }
QColor FaceEdge() { return QColor(0xB5, 0x5E, 0x12); }
QColor FaceInk() { return QColor(0x2A, 0x17, 0x05); }

void ScaleFont(QFont& f, double scale) {
    // A font has either a point size or a pixel size, and the unused one reads -1, so the positive
    // one is scaled. Pixel sizes round to the nearest whole pixel and stay at least 1: 13 px at
    // 0.92 gives 11.96 + 0.5, which truncates to 12. A font with neither size stays as it is.
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * scale);
    else if (f.pixelSize() > 0) f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * scale + 0.5)));
}

QFont TitleFont(const QWidget* w, double scale) {
    // With no widget, the default QFont is the base instead.
    QFont f = w ? w->font() : QFont();
    ScaleFont(f, scale);
    f.setBold(true);
    return f;
}

QFont HeadingFont(const QWidget* w) {
    QFont f = w ? w->font() : QFont();
    f.setBold(true);
    return f;
}

QFont FaceFont(const QWidget* w) {
    QFont f = HeadingFont(w);
    // Bold, and 0.92 of the widget's size: a 10 pt font becomes 9.2 pt.
    ScaleFont(f, 0.92);
    return f;
}

}  // namespace vvc::gui::look

namespace vvc::gui {

void ApplyWindowLook(QWidget* window) {
    QPalette pal = window->palette();
    pal.setColor(QPalette::Window, look::WindowBackground());
    pal.setColor(QPalette::WindowText, look::Ink());
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Text, look::Ink());
    pal.setColor(QPalette::Highlight, look::Accent());
    pal.setColor(QPalette::HighlightedText, Qt::white);
    window->setPalette(pal);
    // Without auto-fill the widget does not paint the Window colour behind itself, so the
    // background set above would not show.
    window->setAutoFillBackground(true);
    window->setWindowIcon(ProgramIcon());
}

QLabel* MakeLabel(QWidget* parent, const char* objectName, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAccessibleName(text);
    return label;
}

QLabel* MakeTitle(QWidget* parent, const char* objectName, const QString& text, double scale) {
    QLabel* label = MakeLabel(parent, objectName, text);
    // The size comes from the parent's font, not the label's, so a null parent gives a scaled
    // default font.
    label->setFont(look::TitleFont(parent, scale));
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, look::Accent());
    label->setPalette(pal);
    return label;
}

Shape::Shape(QWidget* parent, const char* objectName, Style style) : QWidget(parent), style_(style) {
    setObjectName(QString::fromLatin1(objectName));
    // Clicks pass through to the widgets underneath, so a decoration laid over or behind controls
    // never blocks them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Shape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (style_ == Style::Band) {
        // The band is a slightly darker fill with a faint accent line along its top edge only,
        // which separates it from the content above.
        p.fillRect(rect(), look::WindowBackground().darker(104));
        QColor edge = look::Accent();
        edge.setAlpha(70);
        p.setPen(QPen(edge, 1));
        p.drawLine(0, 0, width(), 0);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = Qt::white;
    fill.setAlpha(150);
    QColor edge = look::Accent();
    edge.setAlpha(90);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // Insetting by half a pixel keeps the 1-pixel pen inside the widget, so the rounded border is
    // not clipped at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

Emblem::Emblem(QWidget* parent, const char* objectName) : QWidget(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Emblem::Paint(QPainter& p, const QRectF& r) {
    // The painter's state is saved here and restored at the end, so callers such as ProgramIcon
    // get back the pen, brush and hints they set.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Every coordinate is a fraction of the side of the largest square centred in r, so the emblem
    // keeps its shape at any size. A 48×32 rect gives s = 32 and a square starting at x = 8.
    const qreal s = std::min(r.width(), r.height());
    const QRectF b(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    // Shield.
    QPainterPath shield;
    shield.moveTo(b.center().x(), b.top() + s * 0.04);
    shield.lineTo(b.right() - s * 0.1, b.top() + s * 0.18);
    shield.cubicTo(b.right() - s * 0.1, b.top() + s * 0.62, b.center().x() + s * 0.2, b.bottom() - s * 0.12,
                   b.center().x(), b.bottom() - s * 0.03);
    shield.cubicTo(b.center().x() - s * 0.2, b.bottom() - s * 0.12, b.left() + s * 0.1, b.top() + s * 0.62,
                   b.left() + s * 0.1, b.top() + s * 0.18);
    shield.closeSubpath();
    // The outline is 3% of s but at least 1: at 16 px it is 1, and at 64 px it is 1.92.
    p.setPen(QPen(look::Accent().darker(120), std::max<qreal>(1.0, s * 0.03)));
    p.setBrush(look::Accent());
    p.drawPath(shield);
    // Keyhole in the orange of the buttons.
    p.setPen(Qt::NoPen);
    p.setBrush(look::FaceOrange());
    const QPointF c(b.center().x(), b.top() + s * 0.42);
    p.drawEllipse(c, s * 0.11, s * 0.11);
    QPainterPath slot;
    slot.moveTo(c.x() - s * 0.05, c.y());
    slot.lineTo(c.x() + s * 0.05, c.y());
    slot.lineTo(c.x() + s * 0.08, c.y() + s * 0.3);
    slot.lineTo(c.x() - s * 0.08, c.y() + s * 0.3);
    slot.closeSubpath();
    p.drawPath(slot);
    p.restore();
}

void Emblem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    Paint(p, QRectF(rect()));
}

Rule::Rule(QWidget* parent, const char* objectName) : QWidget(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void Rule::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = look::Accent();
    c.setAlpha(110);
    p.setPen(QPen(c, 1));
    // Integer halving puts the line on the upper middle row: a height of 5 gives y = 2.
    const int y = height() / 2;
    p.drawLine(0, y, width(), y);
}

QIcon ProgramIcon() {
    QIcon i;
    // One pixmap per common icon size, so QIcon can use a drawn size instead of scaling a single
    // image.
    for (int size : {16, 24, 32, 48, 64}) {
        QPixmap pm(size, size);
        // The pixmap is cleared to transparent first, so the area around the shield does not show
        // stale pixels.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        Emblem::Paint(p, QRectF(0, 0, size, size));
        // Painting is ended before the pixmap is handed to the icon.
        p.end();
        i.addPixmap(pm);
    }
    return i;
}

}  // namespace vvc::gui
