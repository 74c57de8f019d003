#pragma once
// Lets the tester pick the CheckHealth level before the check runs.

#include <QDialog>

#include <cstdint>

class QRadioButton;
class QPushButton;

namespace korvane::ui {

class CheckHealthLevelDialog : public QDialog {
    Q_OBJECT
public:
    enum Id { InternalId = 1045, ExternalId = 1046, InteractiveId = 1047 };

    explicit CheckHealthLevelDialog(QWidget* parent);

    // 1 internal, 2 external, 3 interactive: whatever the last click chose.
    int32_t selectedLevel() const { return m_selectedLevel; }

private:
    int32_t m_selectedLevel = 1;
};

} // namespace korvane::ui
