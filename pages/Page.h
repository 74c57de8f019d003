#pragma once
// Base of the tab pages: a child widget of the main dialog that knows its host
// and refreshes through PageSet. Enter and Escape pressed on a page do nothing.

#include "PageHost.h"
#include "PageRefresh.h"

#include <QWidget>

#include <cstdint>
#include <string>

class QLineEdit;

namespace korvane::pages {

class Page : public QWidget {
    Q_OBJECT
public:
    Page(PageHost& host, QWidget* parent);

    // Reads this page's fields of the context's phase, one property each, in
    // a fixed order; a page without fields in the phase reads nothing.
    virtual void refresh(const RefreshContext& context) = 0;

protected:
    PageHost& host() const { return m_host; }
    control::COPOSMSR1& control() const { return m_host.control(); }
    void keyPressEvent(QKeyEvent* event) override;

    // A field shows a text from the control (UTF-8) as it came, or a signed
    // decimal number without grouping.
    static void showText(QLineEdit* field, const std::string& text);
    static void showDecimal(QLineEdit* field, int32_t value);

private:
    PageHost& m_host;
};

} // namespace korvane::pages
