/*
 * Builds the fixed-size About dialog from hand-placed labels and one OK button, all positioned in
 * dialog units derived from the dialog's font.
 */
#include "AboutBox.h"

#include "DialogLayout.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace korvane::ui {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Quillon "));
    const DialogUnits du(font());
    fixDialogFrame(this, du, 235, 55, true);

    // Falls back from the parent's top-level window icon to the application's icon, then to the
    // style's stock computer icon.
    QIcon icon = parent ? parent->window()->windowIcon() : QApplication::windowIcon();
    if (icon.isNull())
        icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    auto* iconLabel = new QLabel(this);
    iconLabel->setObjectName(QStringLiteral("icon"));
    iconLabel->setPixmap(icon.pixmap(32, 32));
    placeAt(iconLabel, du, 11, 17, 20, 20);

    auto* version = new QLabel(QStringLiteral("Quillon Version 5.05"), this);
    placeAt(version, du, 40, 10, 119, 8);
    auto* purpose = new QLabel(QStringLiteral("Magnetic stripe reader test console"), this);
    placeAt(purpose, du, 40, 25, 140, 8);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // Object names carry the numeric control ids, with "1" for OK as in the other dialogs.
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    placeAt(ok, du, 178, 7, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace korvane::ui
