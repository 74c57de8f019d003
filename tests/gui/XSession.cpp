/*
 * Starts an Xvfb server and an openbox window manager as child processes, and drives windows
 * through command-line X tools (xdotool, xprop, xwininfo, xclip, import). Each tool runs with
 * DISPLAY set to the display's name. A VirtualDisplay comes first, since its name() is what
 * WindowManager and XInput are given. Before XInput::run starts a program, listed() checks it
 * against the suite's system dependency list; an unlisted program records a test failure and is
 * not run. Windows are found by an anchored, escaped title pattern, and their geometry is read
 * back from tool output, so that dialog-unit positions can be turned into pixels.
 */
#include "XSession.h"

#include "SystemDeps.h"

#include <QThread>

#include <gtest/gtest.h>

#include <cmath>

namespace korvane::gui {

namespace {
// xdotool matches titles with POSIX extended expressions.
QString wholeTitlePattern(const QString& title) {
    // Anchors the title at both ends so that only a whole title matches, and escapes each
    // extended-expression metacharacter: "Save (2)" becomes "^Save \(2\)$".
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern + QLatin1Char('$');
}
} // namespace

// Blocks the calling thread only; the X server and the program under test are separate processes
// and keep running meanwhile.
void sleepMs(int ms) {
    QThread::msleep(static_cast<unsigned long>(ms));
}

namespace {
const QString kSuite = QStringLiteral("gui");

// Every command this suite starts must be in the system list, or a machine
// that lacks it fails for a reason nobody wrote down.
bool listed(const QString& program) {
    // An empty reason means the program is listed. ADD_FAILURE records a non-fatal failure, so the
    // test goes on and the caller sees false.
    const QString why = testing::unlistedCommand(testing::projectSystemDeps(), kSuite, program);
    if (why.isEmpty())
        return true;
    ADD_FAILURE() << why.toStdString();
    return false;
}
} // namespace

// An error loading the dependency list takes precedence over the missing-command report; an empty
// result means every listed command was found.
QString missingTools() {
    const testing::SystemDeps& deps = testing::projectSystemDeps();
    if (!deps.error.isEmpty())
        return deps.error;
    return testing::missingCommands(deps, kSuite);
}

VirtualDisplay::VirtualDisplay(QSize screen) {
    // Both tools are checked before anything starts. On failure m_name stays empty, so running()
    // is false.
    if (!listed(QStringLiteral("Xvfb")) || !listed(QStringLiteral("xsetroot"))) {
        m_error = QStringLiteral("Xvfb or xsetroot is not in scripts/system-deps");
        return;
    }
    // -displayfd: the server picks a free display and writes its number.
    m_server.setProgram(QStringLiteral("Xvfb"));
    // "-displayfd 1" makes Xvfb write its display number on stdout. A screen of QSize(1024, 768)
    // becomes "1024x768x24", a 24-bit depth.
    m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"),
                           QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                           QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                           // No reset when the last client goes: the screen stays as set.
                           QStringLiteral("-noreset")});
    // Keeps stderr out of the stdout stream that carries the display number; stderr is read only
    // for the error message.
    m_server.setProcessChannelMode(QProcess::SeparateChannels);
    m_server.start();
    if (!m_server.waitForStarted(5000)) {
        m_error = QStringLiteral("Xvfb could not be started: %1").arg(m_server.errorString());
        return;
    }
    QByteArray number;
    // Each round waits up to 50 ms for output and appends it, stopping at the first newline or
    // when Xvfb exits. If the server exits first, ok is true but number is empty, which the check
    // below catches.
    const bool ok = waitFor(
        [&] {
            m_server.waitForReadyRead(50);
            number += m_server.readAllStandardOutput();
            return number.contains('\n') || m_server.state() != QProcess::Running;
        },
        10000);
    number = number.trimmed();
    if (!ok || number.isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start a display: %1")
                      .arg(QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed());
        return;
    }
    // Output "99\n" trims to "99", giving the name ":99".
    m_name = QStringLiteral(":") + QString::fromLatin1(number);

    // A desktop-like grey instead of black, for the pictures of the screen.
    QProcess root;
    // Whatever xsetroot returns, the display already counts as running because m_name is set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    root.setProcessEnvironment(env);
    root.start(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#4f5b66")});
    root.waitForFinished(5000);
}

// Sends terminate, escalates to kill after 5 s, then waits again so the process is reaped. If the
// constructor never started Xvfb, the state is NotRunning and nothing happens.
VirtualDisplay::~VirtualDisplay() {
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished(2000);
    }
}

// Scales dialog units by geometry over units and rounds to the nearest pixel: with units 200x100
// and geometry 400x300, at(50, 20) gives (100, 60). units needs a non-zero width and height.
QPoint XWindow::at(double unitX, double unitY) const {
    const double x = unitX * geometry.width() / units.width();
    const double y = unitY * geometry.height() / units.height();
    return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

// Every tool this object starts gets this one environment: the caller's environment with DISPLAY
// replaced.
XInput::XInput(QString display) : m_environment(QProcessEnvironment::systemEnvironment()) {
    m_environment.insert(QStringLiteral("DISPLAY"), display);
}

// m_lastError is set only on failure and is not cleared by a later success. Standard output is
// returned even when the run failed, so callers that care must pass ok.
QString XInput::run(const QString& program, const QStringList& args, bool* ok) {
    if (!listed(program)) {
        m_lastError = program + QStringLiteral(" is not in scripts/system-deps");
        if (ok)
            *ok = false;
        return {};
    }
    QProcess process;
    process.setProcessEnvironment(m_environment);
    process.start(program, args);
    // Short-circuits: if the start times out, finishing is never waited for, and finished is false
    // either way.
    const bool finished = process.waitForStarted(5000) && process.waitForFinished(10000);
    const bool success =
        finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!success) {
        m_lastError = QStringLiteral("%1 %2: %3")
                          .arg(program, args.join(QLatin1Char(' ')),
                               QString::fromLocal8Bit(process.readAllStandardError()).trimmed());
        // A process still running after the timeouts is killed before the QProcess is destroyed.
        if (!finished)
            process.kill();
    }
    if (ok)
        *ok = success;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Polls the title search until an id appears; a failed search counts as no window. The geometry is
// filled in afterwards by refreshed().
std::optional<XWindow> XInput::waitForWindow(const QString& title, QSize units, int timeoutMs) {
    const QString pattern = wholeTitlePattern(title);
    QString id;
    waitFor(
        [&] {
            bool ok = false;
            const QString found =
                xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--name"), pattern},
                        &ok);
            // The search prints one id per line, and only the first is kept.
            id = ok ? found.section(QLatin1Char('\n'), 0, 0).trimmed() : QString();
            return !id.isEmpty();
        },
        timeoutMs);
    if (id.isEmpty())
        return std::nullopt;
    // A window is mapped before its first paint: give it a moment to draw.
    sleepMs(300);
    return refreshed(XWindow{id, QRect(), units});
}

int XInput::countWindows(const QString& title) {
    bool ok = false;
    const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--name"), wholeTitlePattern(title)},
                                  &ok);
    // SkipEmptyParts keeps the trailing newline from counting as a window. A failed search yields
    // 0, so waitUntilGone also treats a tool failure as the window being gone.
    return ok ? static_cast<int>(found.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()) : 0;
}

bool XInput::waitUntilGone(const QString& title, int timeoutMs) {
    return waitFor([&] { return countWindows(title) == 0; }, timeoutMs);
}

// Reads NAME=value lines and keeps only X, Y, WIDTH and HEIGHT. A key that is missing or does not
// parse stays 0: "X=10", "Y=20", "WIDTH=300", "HEIGHT=200" give QRect(10, 20, 300, 200).
XWindow XInput::refreshed(const XWindow& window) {
    XWindow result = window;
    const QString shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window.id});
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& line : shell.split(QLatin1Char('\n'))) {
        const QString name = line.section(QLatin1Char('='), 0, 0);
        // section(1) takes everything after the first '='.
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (name == QLatin1String("X"))
            x = value;
        else if (name == QLatin1String("Y"))
            y = value;
        else if (name == QLatin1String("WIDTH"))
            w = value;
        else if (name == QLatin1String("HEIGHT"))
            h = value;
    }
    result.geometry = QRect(x, y, w, h);
    return result;
}

// The pointer is moved relative to the window, then the click goes wherever the pointer is. The
// pauses let the move settle and the program react before the next step.
void XInput::click(const XWindow& window, QPoint inside, int button) {
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window.id,
             QString::number(inside.x()), QString::number(inside.y())});
    sleepMs(100);
    xdotool({QStringLiteral("click"), QString::number(button)});
    sleepMs(300);
}

void XInput::key(const QStringList& keys) {
    // 60 ms between keys in a sequence, so that shortcuts such as "ctrl+a" then "End" are seen
    // separately.
    QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")};
    args += keys;
    xdotool(args);
    sleepMs(250);
}

void XInput::type(const QString& text) {
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    sleepMs(250);
}

void XInput::resize(const XWindow& window, QSize size) {
    xdotool({QStringLiteral("windowsize"), window.id, QString::number(size.width()),
             QString::number(size.height())});
    sleepMs(500);
}

// On failure this returns whatever xclip printed (possibly nothing), with the reason left in
// lastError().
QString XInput::clipboard() {
    return run(QStringLiteral("xclip"),
               {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
}

// Grabs the root window, that is the whole screen, into the given path.
bool XInput::screenshot(const QString& path) {
    bool ok = false;
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}, &ok);
    return ok;
}

WindowManager::WindowManager(const QString& display) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    m_process.setProcessEnvironment(env);
    // Merged channels, so that readAll() below returns everything openbox printed for the error
    // message.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("openbox could not be started: %1").arg(m_process.errorString());
        return;
    }
    // Ready once it has claimed the screen.
    const bool ready = waitFor([&] {
        QProcess xprop;
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"),
                    {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        xprop.waitForFinished(5000);
        return xprop.readAllStandardOutput().contains("window id");
    });
    if (!ready)
        m_error = QStringLiteral("openbox did not take the screen: %1")
                      .arg(QString::fromLocal8Bit(m_process.readAll()).trimmed());
}

// Same shutdown as the display: terminate, kill after 5 s, then wait so the process is reaped.
WindowManager::~WindowManager() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
}

QMargins XInput::frameExtents(const XWindow& window) {
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
    const QString line = run(QStringLiteral("xprop"),
                             {QStringLiteral("-id"), window.id, QStringLiteral("_NET_FRAME_EXTENTS")});
    // xprop lists left, right, top, bottom, while QMargins takes left, top, right, bottom, hence
    // the indices 0, 2, 1, 3: "= 1, 1, 20, 4" gives QMargins(1, 20, 1, 4). Without the property
    // there are not four values, and zero margins are returned.
    const QStringList values = line.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (values.size() != 4)
        return {};
    return QMargins(values[0].trimmed().toInt(), values[2].trimmed().toInt(),
                    values[1].trimmed().toInt(), values[3].trimmed().toInt());
}

QRect XInput::screenRect(const XWindow& window) {
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window.id});
    // Finds a label in xwininfo's text and parses the rest of that line; a missing label gives 0.
    // For example "Absolute upper-left X:  12" gives 12.
    auto value = [&info](const char* name) {
        const int at = info.indexOf(QString::fromLatin1(name));
        return at < 0 ? 0 : info.mid(at + int(qstrlen(name))).section(QLatin1Char('\n'), 0, 0).trimmed().toInt();
    };
    return QRect(value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"),
                 value("Height:"));
}

void XInput::activate(const XWindow& window) {
    // --sync returns only once the window is active; the pause then lets the program handle the
    // focus change.
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window.id});
    sleepMs(200);
}

} // namespace korvane::gui
