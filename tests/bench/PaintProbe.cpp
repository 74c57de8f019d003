// The first-paint probe, preloaded (LD_PRELOAD) into a Qt Widgets program by
// korvane-bench-launch, so that the program measured is the unchanged one.
// When the first top-level window has been painted it writes the moment
// (CLOCK_MONOTONIC, ns) to the descriptor in KORVANE_PAINT_PROBE_FD, waits
// KORVANE_PAINT_PROBE_LINGER_MS, and ends the process at once, so shutdown
// costs are not measured.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>

namespace {

class FirstPaintProbe : public QObject {
public:
    FirstPaintProbe(int fd, int lingerMs) : m_fd(fd), m_lingerMs(lingerMs) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow()) {
            m_seen = true;
            // The zero timer runs once the whole window is painted and flushed.
            QTimer::singleShot(0, this, &FirstPaintProbe::painted);
        }
        return false;
    }

private:
    void painted() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lld\n",
                                    static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec);
        if (n > 0 && write(m_fd, line, static_cast<size_t>(n)) < 0)
            _exit(3);
        QTimer::singleShot(m_lingerMs, [] { _exit(0); });
    }

    int m_fd;
    int m_lingerMs;
    bool m_seen = false;
};

void installFirstPaintProbe() {
    const char* fdText = std::getenv("KORVANE_PAINT_PROBE_FD");
    if (fdText == nullptr || *fdText == '\0')
        return;
    const int fd = std::atoi(fdText);
    const char* lingerText = std::getenv("KORVANE_PAINT_PROBE_LINGER_MS");
    const int linger = lingerText ? std::atoi(lingerText) : 0;
    // Programs this one starts are not probed.
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    unsetenv("LD_PRELOAD");
    unsetenv("KORVANE_PAINT_PROBE_FD");
    QCoreApplication::instance()->installEventFilter(new FirstPaintProbe(fd, linger));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installFirstPaintProbe)
