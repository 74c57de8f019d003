#pragma once
// Drives the real program under a virtual X display with real input events,
// as a person would: windows are found by their title, controls by their place
// in the window (the dialog-unit layout scaled by the window's own size), keys
// and text go through the X server. Nothing here calls into the program.

#include <QMargins>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

namespace korvane::gui {

// An Xvfb server on a free display, ended with the object.
class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize screen);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool running() const { return !m_name.isEmpty(); }
    // ":N" while running; otherwise empty and error() says why.
    const QString& name() const { return m_name; }
    const QString& error() const { return m_error; }

private:
    QProcess m_server;
    QString m_name;
    QString m_error;
};

// A window manager (openbox) on a display, ended with the object: windows get
// frames and are placed, raised and closed as on a desktop.
class WindowManager {
public:
    explicit WindowManager(const QString& display);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool running() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

private:
    QProcess m_process;
    QString m_error;
};

// A top-level window as the X server sees it, with the size of its layout in
// dialog units, so that a control is reached where the layout puts it.
struct XWindow {
    QString id;
    QRect geometry;
    QSize units;
    // The pixel inside the window at these dialog units.
    QPoint at(double unitX, double unitY) const;
};

class XInput {
public:
    explicit XInput(QString display);

    // The first visible window whose whole title is this, once it shows.
    std::optional<XWindow> waitForWindow(const QString& title, QSize units, int timeoutMs = 10000);
    // How many visible windows have this whole title.
    int countWindows(const QString& title);
    // True once no visible window has this title.
    bool waitUntilGone(const QString& title, int timeoutMs = 10000);
    // The window's present geometry (it may have been resized).
    XWindow refreshed(const XWindow& window);

    void click(const XWindow& window, QPoint inside, int button = 1);
    void clickAt(const XWindow& window, double unitX, double unitY) {
        click(window, window.at(unitX, unitY));
    }
    // xdotool key names: "Return", "Escape", "ctrl+a", "End"...
    void key(const QStringList& keys);
    void type(const QString& text);
    // The frame the window manager drew around the window (left, top, right,
    // bottom); none without a window manager.
    QMargins frameExtents(const XWindow& window);
    // The window on the screen, as the X server has it (xdotool's geometry is
    // off by the frame under a reparenting window manager; clicks inside the
    // window are not).
    QRect screenRect(const XWindow& window);
    // The window with its frame, on the screen.
    QRect frameOf(const XWindow& window) {
        return screenRect(window).marginsAdded(frameExtents(window));
    }
    // Gives the window the focus through the window manager, as a click on its title would.
    void activate(const XWindow& window);
    // Resizes the window through the X server, as a window manager would.
    void resize(const XWindow& window, QSize size);
    // The text of the clipboard selection.
    QString clipboard();
    // A picture of the whole screen; false when it could not be taken.
    bool screenshot(const QString& path);

    // The last xdotool failure, for messages.
    const QString& lastError() const { return m_lastError; }

private:
    QString run(const QString& program, const QStringList& args, bool* ok = nullptr);
    QString xdotool(const QStringList& args, bool* ok = nullptr) {
        return run(QStringLiteral("xdotool"), args, ok);
    }
    QProcessEnvironment m_environment;
    QString m_lastError;
};

// Which of the commands scripts/system-deps lists for the journeys are missing
// ("xsetroot (x11-xserver-utils)"), or empty.
QString missingTools();

// Runs until the condition holds or the time is up; lets the X server and the
// program work in between. Returns the condition's last answer.
template <typename Condition> bool waitFor(Condition condition, int timeoutMs = 10000);

void sleepMs(int ms);

template <typename Condition> bool waitFor(Condition condition, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition())
            return true;
        sleepMs(50);
    }
    return condition();
}

} // namespace korvane::gui
