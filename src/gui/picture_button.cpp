#include "gui/picture_button.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

#include "gui/look.h"

namespace vvc::gui {

PictureButton::PictureButton(const QString& word, QWidget* parent, const char* objectName)
    : QAbstractButton(parent) {
    setObjectName(QString::fromLatin1(objectName));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setWord(word);
}

void PictureButton::setWord(const QString& word) {
    word_ = word;
    setAccessibleName(word);
    update();
}

QSize PictureButton::sizeHint() const {
    const QFontMetrics fm(look::FaceFont(this));
    return QSize(fm.horizontalAdvance(word_) + 24, fm.height() + 12);
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    // Space is the button's own key; Enter presses a focused picture button too.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The face sits inside a small margin, so buttons placed edge to edge (or a few
    // twips over each other) still read as separate buttons.
    const QRectF r = QRectF(rect()).adjusted(3.5, 1.5, -3.5, -1.5);
    const bool enabled = isEnabled();
    const bool down = isDown();
    const bool hover = underMouse() && enabled;

    QColor top = look::FaceOrangeLight(), bottom = look::FaceOrange(), edge = look::FaceEdge();
    if (!enabled) {
        top = QColor(0xE4, 0xDF, 0xD8);
        bottom = QColor(0xD3, 0xCD, 0xC4);
        edge = QColor(0xAE, 0xA7, 0x9C);
    } else if (down) {
        top = look::FaceOrange().darker(112);
        bottom = look::FaceOrange().darker(104);
    } else if (hover) {
        top = look::FaceOrangeLight().lighter(106);
        bottom = look::FaceOrange().lighter(108);
    }
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(edge, 1));
    p.setBrush(g);
    const qreal radius = std::min<qreal>(5.0, r.height() / 4);
    p.drawRoundedRect(r, radius, radius);

    if (hasFocus()) {
        p.setPen(QPen(look::FaceInk(), 1.5, Qt::SolidLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), radius - 1, radius - 1);
    }

    // The word: bold; set a little tighter, then smaller, when it would not fit the face.
    QFont f = look::FaceFont(this);
    const qreal room = r.width() - 6;
    if (QFontMetricsF(f).horizontalAdvance(word_) > room) f.setLetterSpacing(QFont::AbsoluteSpacing, -0.4);
    for (int i = 0; i < 6; ++i) {
        if (QFontMetricsF(f).horizontalAdvance(word_) <= room) break;
        look::ScaleFont(f, 0.94);
    }
    p.setFont(f);
    p.setPen(enabled ? look::FaceInk() : QColor(0x85, 0x7F, 0x76));
    QRectF tr = r;
    if (down) tr.translate(0, 1);
    p.drawText(tr, Qt::AlignCenter | Qt::TextSingleLine, word_);
}

}  // namespace vvc::gui
