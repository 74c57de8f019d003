#pragma once
// Places a widget at a rectangle given in dialog units, as dialog templates do.

#include "DialogUnits.h"

#include <QWidget>

namespace korvane::ui {

inline void placeAt(QWidget* widget, const DialogUnits& du, int left, int top, int width,
                    int height) {
    widget->setGeometry(du.rect(left, top, width, height));
}

// A fixed-size dialog frame with a title bar but no close box.
inline void fixDialogFrame(QWidget* dialog, const DialogUnits& du, int width, int height,
                           bool closeBox) {
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (closeBox)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    dialog->setWindowFlags(flags);
    dialog->setFixedSize(du.size(width, height));
}

} // namespace korvane::ui
