#pragma once
// Base of the eight tab pages: a child widget of the main dialog that knows its
// host. Enter and Escape pressed on a page do nothing.

#include "PageHost.h"

#include <QWidget>

namespace korvane::pages {

class Page : public QWidget {
    Q_OBJECT
public:
    Page(PageHost& host, QWidget* parent);

protected:
    PageHost& host() const { return m_host; }
    control::COPOSMSR1& control() const { return m_host.control(); }
    void keyPressEvent(QKeyEvent* event) override;

private:
    PageHost& m_host;
};

} // namespace korvane::pages
