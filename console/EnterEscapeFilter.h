#pragma once
// Swallows Enter and Escape pressed anywhere inside one window, so neither
// key closes it or presses a button. Other windows (its modal dialogs, popup
// lists) are left alone, and so is a widget that uses the keys itself (the
// report's find field) and says so with the property kOwnsEnterEscape.

#include <QObject>

class QWidget;

namespace korvane::console {

class EnterEscapeFilter : public QObject {
    Q_OBJECT
public:
    // Watches the whole application on behalf of window; a child of window.
    explicit EnterEscapeFilter(QWidget& window);

    static constexpr const char* kOwnsEnterEscape = "ownsEnterEscape";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_window;
};

} // namespace korvane::console
