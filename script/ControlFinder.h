#pragma once
// Finds a control as a tester names it: by the caption shown on it, by its
// field's label, or by '#' and its identifier. The main dialog's own controls
// are searched first, then those of the tab page on show.

#include <QString>

class QWidget;

namespace korvane::script {

// The tab control whose current page is "the page on show".
inline constexpr const char* kTabControlName = "1007";

struct FoundControl {
    QWidget* widget = nullptr;
    QString error; // why nothing was found, when widget is null
};

FoundControl findControl(QWidget* root, const QString& name);

// The page the tab control shows, or null.
QWidget* pageOnShow(QWidget* root);

// A caption without its '&' accelerator marks ("&&" stays one '&').
QString withoutAccelerators(const QString& caption);

} // namespace korvane::script
