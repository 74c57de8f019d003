/*
 * Builds a three-choice radio dialog for the CheckHealth level, laid out in dialog units with rows
 * 14 units apart (tops 24, 38 and 52). A click on a radio writes its level into m_selectedLevel,
 * which the caller reads after the dialog closes. The button group only keeps the choices
 * exclusive.
 */
#include "CheckHealthLevelDialog.h"

#include "DialogLayout.h"
#include "OposCodes.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace korvane::ui {

CheckHealthLevelDialog::CheckHealthLevelDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Check Health Level"));
    const DialogUnits du(font());
    fixDialogFrame(this, du, 186, 96, false);

    auto* prompt =
        new QLabel(QStringLiteral("Please select the level of  the  CheckHealth Level:"), this);
    prompt->setTextFormat(Qt::PlainText);
    placeAt(prompt, du, 7, 7, 172, 10);

    auto* group = new QButtonGroup(this);
    struct Choice {
        int id;
        const char* text;
        int32_t level;
    };
    using namespace opos_codes;
    const Choice choices[] = {{InternalId, "Internal", OPOS_CH_INTERNAL},
                              {ExternalId, "External", OPOS_CH_EXTERNAL},
                              {InteractiveId, "InterActive", OPOS_CH_INTERACTIVE}};
    int top = 24;
    for (const Choice& choice : choices) {
        auto* radio = new QRadioButton(QString::fromLatin1(choice.text), this);
        // Here the group ids are the Id enum values, so button(InternalId) below finds the
        // Internal radio.
        radio->setObjectName(QString::number(choice.id));
        placeAt(radio, du, 20, top, 90, 10);
        group->addButton(radio, choice.id);
        // The level follows clicks only; nothing reads the buttons back.
        const int32_t level = choice.level;
        connect(radio, &QRadioButton::clicked, this, [this, level] { m_selectedLevel = level; });
        top += 14;
    }
    // Checking a button from code emits no clicked signal, so the level stays at its initial 1,
    // which matches this Internal radio.
    group->button(InternalId)->setChecked(true);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    placeAt(ok, du, 68, 74, 50, 14);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace korvane::ui
