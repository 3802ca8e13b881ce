#pragma once
// The program's windows and their lifecycle.
//
// Every window is a single instance, loaded on first touch: asking the registry
// for it creates it in its design state and runs its load before the caller
// sees it; asking again while it is loaded returns the same window, without
// loading it again. Unloading runs its unload, hides it and destroys it
// (deferred, so a window may unload itself from one of its own handlers and go
// on running that handler); the next touch starts from design state again.
//
//   Forms& forms = ...;                        // every window holds it: form.forms()
//   MainWindow& main = forms.mainWindow();     // touch: loads the main window when needed
//   forms.show(main);                          // modeless; brings it up when already shown
//   forms.unload(main);                        // runs its unload(), then it is gone
//   forms.restartMain();                       // unload the main window, load it, show it
//   if (auto* chooser = forms.find<TypeChooser>()) ...   // loaded? (does not load)
//   forms.main().configDir                     // the main window's variables (main_state.h)
//   forms.dialogs().message("Text", "", Buttons::YesNo)   // every box goes through here
//
// Adding a window (SslTlsEditor, IpsecEditor, ExportWindow, ImportWindow are added this way):
//   1. Derive it from vvc::gui::Form, with a constructor taking (Forms&) that
//      builds the controls in their design state; override load()/unload()
//      when it has them. Connect handlers with on(...), which turns an error
//      into a message instead of letting it escape into the event loop.
//   2. Add its accessor to the registry below, next to mainWindow(): one line,
//          SslTlsEditor& sslTlsEditor();
//      defined in the window's own .cpp as
//          SslTlsEditor& Forms::sslTlsEditor() { return get<SslTlsEditor>(); }
//      (forms.get<SslTlsEditor>() works without it; the accessor is for readability).
//   3. Where the main window opens it, add the hook to app/main_window_links.cpp
//      (main_window.h: newSslTlsTunnel, editSslTlsTunnel, loadSslTlsTunnel,
//      newIpsecTunnel, editIpsecTunnel, loadIpsecTunnel, showImportWindow,
//      showExportWindow). The window itself never includes app/: it tells the main
//      window what happened through forms.mainWindowLink() (gui/main_window_link.h).
//
// Reading another window's "Visible" setting (is the single SSL/TLS NEW shown?): use
// IsSetVisible(widget) below, which holds also while that window itself is hidden.
//
// The program ends when no window is left shown after an unload (File > Close
// of the main window with nothing else open), at once through endProgram()
// (the main window's CLOSE: other windows go without their unload handlers),
// or through fatal() (a startup error: shown, then the end).
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <typeindex>
#include <vector>

#include "gui/dialogs.h"
#include "gui/main_state.h"
#include "gui/main_window_link.h"

class QAbstractButton;

namespace vvc::gui {

class Forms;

// Base of every window.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(Forms& forms);
    ~Form() override;

    Forms& forms() const { return forms_; }
    Dialogs& dialogs() const;

    // True between the start of its unload and its destruction.
    bool isUnloading() const { return unloading_; }

    // Runs a handler; an error it raises is shown (its text, which names the file
    // concerned) and the action stops, the program goes on.
    void run(const std::function<void()>& handler);

    // Connects a signal to a handler run through run().
    template <class Sender, class Signal, class Handler>
    void on(Sender* sender, Signal signal, Handler handler) {
        connect(sender, signal, this, [this, handler]() { run(handler); });
    }

protected:
    friend class Forms;
    virtual void load() {}
    virtual void unload() {}  // runs on every way of unloading; cannot cancel it

    // The window system's close box unloads the window.
    void closeEvent(QCloseEvent* event) override;
    // Esc presses the escape button, when it is there to press.
    void keyPressEvent(QKeyEvent* event) override;

    // The button Esc presses, as it presses a Windows dialog's Cancel: the window's
    // CLOSE. A button hidden or disabled at the time is not pressed.
    void setEscapeButton(QAbstractButton* button);

    // A fixed client area of the given size in twips.
    void setClientSizeTwips(int width, int height);

    // The keyboard order: Tab goes from each control to the next one listed.
    void setTabChain(std::span<QWidget* const> chain);
    void setTabChain(std::initializer_list<QWidget*> chain) { setTabChain(std::span(chain.begin(), chain.size())); }

private:
    Forms& forms_;
    QPointer<QAbstractButton> escapeButton_;
    bool unloading_ = false;
    bool shownOnce_ = false;
};

class MainWindow;
class SslTlsEditor;
class TypeChooser;
class IpsecEditor;
class AboutWindow;
class ExportWindow;
class ImportWindow;

class Forms : public QObject {
    Q_OBJECT
public:
    explicit Forms(Dialogs& dialogs);
    ~Forms() override;
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    Dialogs& dialogs() const { return dialogs_; }

    // The main window's variables; they outlive its restarts.
    MainWindowState& main() { return main_; }
    const MainWindowState& main() const { return main_; }

    // Named windows (touch = load). Each is defined beside its window.
    MainWindow& mainWindow();      // main window
    SslTlsEditor& sslTlsEditor();  // SSL/TLS tunnel editor
    TypeChooser& typeChooser();    // configuration type chooser
    IpsecEditor& ipsecEditor();    // IPsec tunnel editor
    AboutWindow& aboutWindow();    // About window
    ExportWindow& exportWindow();  // "Export tunnels"
    ImportWindow& importWindow();  // "Import"

    // The main window as the feature windows see it (touch = load), or null when it
    // is not loaded; and its unload and show. Defined beside the main window.
    MainWindowLink& mainWindowLink();
    MainWindowLink* loadedMainWindowLink();
    void unloadMainWindow();
    void showMainWindow();
    // One editor at a time: the windows that change the tunnels or the client's
    // configuration close each other through these (nothing happens for one that is
    // not loaded). Each is defined beside its window.
    void unloadSslTlsEditor();
    void unloadIpsecEditor();
    void unloadTypeChooser();

    // Any window by type: loaded on first touch.
    template <class T>
    T& get() {
        if (T* form = find<T>()) return *form;
        T* form = new T(*this);
        // Registered before load, so a touch from inside its own load (or from
        // a window it opens) reaches this instance instead of loading another.
        adopt(std::type_index(typeid(T)), form);
        load(*form);
        return *form;
    }

    // The loaded window of that type, or null; never loads.
    template <class T>
    T* find() const {
        return static_cast<T*>(findForm(std::type_index(typeid(T))));
    }
    template <class T>
    bool isLoaded() const {
        return find<T>() != nullptr;
    }
    template <class T>
    void unload() {
        if (T* form = find<T>()) unload(*form);
    }
    template <class T>
    T& show() {
        T& form = get<T>();
        show(form);
        return form;
    }

    // Shows a loaded window modeless; one already shown is raised and activated.
    void show(Form& form);
    // Runs unload, hides the window and destroys it after the current handler.
    // Nothing happens for a window that is not loaded or already unloading.
    void unload(Form& form);

    // Unloads the main window, loads it again (its startup runs anew) and shows it.
    MainWindow& restartMain();

    // Every loaded window, in the order they were loaded.
    std::vector<Form*> loaded() const;

    // Ends the program at once: every window goes without its unload handler.
    void endProgram(int exitCode = 0);
    // A startup error: the text is shown, then the program ends.
    void fatal(const std::string& text);
    bool ended() const { return ended_; }
    int exitCode() const { return exitCode_; }

    // What ending means. The program quits its event loop; tests record it.
    std::function<void(int)> onEnd;

private:
    void adopt(std::type_index type, Form* form);
    void load(Form& form);
    Form* findForm(std::type_index type) const;
    void release(Form& form);  // out of the registry, hidden, deleted later
    void scheduleLastWindowCheck(int delayMs = 0);
    void checkLastWindow();

    struct Slot {
        std::type_index type;
        QPointer<Form> form;
    };

    Dialogs& dialogs_;
    MainWindowState main_;
    std::vector<Slot> slots_;
    std::map<std::type_index, QPoint> lastPositions_;
    bool ended_ = false;
    int exitCode_ = 0;
};

// The "Visible" setting of a control, whether or not its window is shown now.
inline bool IsSetVisible(const QWidget* w) { return w && !w->isHidden(); }

}  // namespace vvc::gui
