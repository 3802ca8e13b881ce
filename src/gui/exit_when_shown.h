#pragma once
// For start-up measurements only (bench/): ends the program as soon as the window
// named MainWindow has painted for the first time. The program and the benchmark's empty
// peer window end through this one filter, so both are measured to the same point.
#include <QCoreApplication>
#include <QEvent>
#include <QLatin1String>
#include <QObject>
#include <QTimer>

namespace vvc::gui {

class ExitWhenShown : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QLatin1String("Form1") && !done_) {
            done_ = true;
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
        return false;
    }

private:
    bool done_ = false;
};

}  // namespace vvc::gui
