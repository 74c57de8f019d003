/*
 * Offers Retry, Clear and Continue Input as radio buttons whose group ids are their positions 0 to
 * 2. The marked button and the returned response are kept apart. setResponse and clicks set
 * m_response, while m_selectedIndex decides which button exchangeIn marks and is read back by
 * exchangeOut on OK. Retry is enabled only for the output locus.
 */
#include "ErrorResponseDialog.h"

#include "DialogLayout.h"
#include "OposCodes.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace korvane::ui {

using namespace opos_codes;

ErrorResponseDialog::ErrorResponseDialog(QWidget* parent)
    : QDialog(parent), m_response(OPOS_ER_CLEAR), m_group(new QButtonGroup(this)) {
    setWindowTitle(QStringLiteral("Error Response"));
    const DialogUnits du(font());
    fixDialogFrame(this, du, 236, 76, false);

    auto* prompt = new QLabel(
        QStringLiteral("There is some error. Please  select  from the following to continue:"),
        this);
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    placeAt(prompt, du, 7, 7, 222, 18);

    struct Choice {
        int id;
        const char* text;
        int32_t response;
        int left;
        int width;
    };
    const Choice choices[] = {{RetryId, "Retry", OPOS_ER_RETRY, 14, 50},
                              {ClearId, "Clear", OPOS_ER_CLEAR, 84, 50},
                              {ContinueInputId, "Continue Input", OPOS_ER_CONTINUEINPUT, 154, 76}};
    int position = 0;
    for (const Choice& choice : choices) {
        auto* radio = new QRadioButton(QString::fromLatin1(choice.text), this);
        radio->setObjectName(QString::number(choice.id));
        placeAt(radio, du, choice.left, 32, choice.width, 10);
        // The group id is the position, not the Id enum, so button(0) is Retry and checkedId()
        // gives 0 to 2.
        m_group->addButton(radio, position++);
        const int32_t response = choice.response;
        connect(radio, &QRadioButton::clicked, this, [this, response] { m_response = response; });
    }

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    placeAt(ok, du, 93, 54, 50, 14);
    connect(ok, &QPushButton::clicked, this, &ErrorResponseDialog::accept);

    // Marks Clear, from the initial index 1.
    exchangeIn();
    // Until a locus is given, Retry is not offered.
    setErrorLocus(m_errorLocus);
}

void ErrorResponseDialog::setResponse(int32_t response) {
    m_response = response;
    m_selectedIndex = 1;
    if (response > 10)
        m_selectedIndex = response - 11; // 14 or more marks nothing
    exchangeIn();
}

void ErrorResponseDialog::setErrorLocus(int32_t locus) {
    m_errorLocus = locus;
    // Disabling Retry neither unchecks it nor changes m_response.
    m_group->button(0)->setEnabled(locus == OPOS_EL_OUTPUT);
}

void ErrorResponseDialog::accept() {
    exchangeOut();
    QDialog::accept();
}

void ErrorResponseDialog::exchangeIn() {
    // An exclusive group refuses to clear its checked button, so lift that first.
    m_group->setExclusive(false);
    for (QAbstractButton* button : m_group->buttons())
        button->setChecked(m_group->id(button) == m_selectedIndex);
    m_group->setExclusive(true);
}

void ErrorResponseDialog::exchangeOut() {
    // Gives -1 when nothing is marked, for example after setResponse(14) with no click.
    m_selectedIndex = m_group->checkedId();
}

} // namespace korvane::ui
