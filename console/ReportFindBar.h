#pragma once
// The report's find bar: a field and next, previous and close buttons. It
// only asks; the view searches. Enter and F3 ask for the next match,
// Shift+Enter and Shift+F3 for the previous, Escape closes.

#include <QWidget>

class QLineEdit;

namespace korvane::console {

class ReportFindBar : public QWidget {
    Q_OBJECT
public:
    explicit ReportFindBar(QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* field() const { return m_field; }

    // Shows the bar with the field focused, holding `text` when not empty.
    void open(const QString& text);
    void close();

signals:
    void findRequested(const QString& text, bool backward);
    void textEdited(const QString& text);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
};

} // namespace korvane::console
