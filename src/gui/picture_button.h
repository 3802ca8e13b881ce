#pragma once
// A picture button: its word painted on an orange face, no text caption. The
// word is its accessible name; it takes keyboard focus and Space or Enter press it.
#include <QAbstractButton>
#include <QString>

namespace vvc::gui {

class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(const QString& word, QWidget* parent, const char* objectName);

    const QString& word() const { return word_; }
    void setWord(const QString& word);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString word_;
};

}  // namespace vvc::gui
