#include "gui/batch_wait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <thread>

#include "gui/busy_cursor.h"

namespace vvc::gui {
namespace {

// Drops the user's input for as long as it is installed on the application.
class InputDropper : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close:
            // The window's close button: the window stays until the wait is over.
            if (event->spontaneous() && watched->isWidgetType()) {
                event->ignore();
                return true;
            }
            return false;
        default: return false;
        }
    }
};

}  // namespace

void WaitResponsively(const std::function<void()>& job, const std::function<void()>& meanwhile) {
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        job();
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    struct Join {
        std::thread& t;
        ~Join() { t.join(); }
    } join{worker};
    if (meanwhile) meanwhile();
    if (done) return;  // its quit came while nobody listened for it
    InputDropper dropper;
    qApp->installEventFilter(&dropper);
    {
        const BusyCursor busy;
        // The job may have ended just before the loop runs: its quit is queued and
        // comes in the loop.
        if (!done) loop.exec();
    }
    qApp->removeEventFilter(&dropper);
}

}  // namespace vvc::gui
