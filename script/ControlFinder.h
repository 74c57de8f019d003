#pragma once
// Finds a control as a tester names it: by the caption shown on it, by its
// field's label, or by '#' and its identifier. The main dialog's own controls
// are searched first, then those of the tab page on show.

#include <QString>

class QTabWidget;
class QWidget;

namespace korvane::script {

struct FoundControl {
    QWidget* widget = nullptr;
    QString error; // why nothing was found, when widget is null
};

// tabs: the main dialog's tab control (may be null), whose current page is
// "the page on show".
FoundControl findControl(QWidget* root, QTabWidget* tabs, const QString& name);

// A caption without its '&' accelerator marks ("&&" stays one '&').
QString withoutAccelerators(const QString& caption);

} // namespace korvane::script
