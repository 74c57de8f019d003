#pragma once
// The program's About box.

#include <QDialog>

namespace korvane::ui {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);
};

} // namespace korvane::ui
