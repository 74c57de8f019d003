/*
 * Reads the card type, the card type list and the raw card property list from the control, and
 * lets the tester retrieve one property's value by name. The property list string is shown as it
 * came and is also split into names that fill a sorted drop-down. refresh works only in the Card
 * phase and rebuilds the drop-down only on input passes. A click on the retrieve button reads the
 * name currently selected there and shows the value the control returned.
 */
#include "CardDataPage.h"

#include "PageLayout.h"
#include "PageText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane::pages {

CardDataPage::CardDataPage(PageHost& host, QWidget* parent) : Page(host, parent) {
    auto* layout = new PageLayout(this);
    layout->setPageSize(265, 164);
    const Column top{10, 60, 72, 184};
    m_cardType = layout->labelledField(CardTypeId, QStringLiteral("CardType:"), top, 8);
    m_cardTypeList =
        layout->labelledField(CardTypeListId, QStringLiteral("CardTypeList:"), top, 26);
    m_cardPropertyList = layout->field(CardPropertyListId, QRect(10, 56, 246, 12));
    layout->label(QStringLiteral("CardPropertyList:"), QRect(10, 46, 80, 8))
        ->setBuddy(m_cardPropertyList);

    const Column lower{10, 80, 92, 164};
    m_properties = layout->labelledList(
        ChooseCardPropertyId, QStringLiteral("Choose CardProperty:"), lower, 78, {}, true);
    m_retrieve = layout->button(RetrieveCardPropertyId, QStringLiteral("retrieveCardProperty"),
                                QRect(92, 98, 90, 14));
    m_propertyValue =
        layout->labelledField(PropertyValueId, QStringLiteral("PropertyValue:"), lower, 120);

    connect(m_retrieve, &QPushButton::clicked, this, &CardDataPage::retrieveCardProperty);
}

void CardDataPage::refresh(const RefreshContext& context) {
    if (context.phase != RefreshPhase::Card)
        return;
    showText(m_cardType, control().GetCardType());
    showText(m_cardTypeList, control().GetCardTypeList());
    // Read once and used twice, so the raw field and the drop-down's names come from the same
    // read.
    const std::string properties = control().GetCardPropertyList();
    showText(m_cardPropertyList, properties);
    if (!context.forInput()) {
        return;
    }
    // removeEntries leaves no selection, and addEntry keeps it empty, so after a rebuild nothing
    // is chosen until the tester picks a name.
    m_properties->removeEntries();
    for (const std::string& name : splitCardPropertyList(properties)) {
        m_properties->addEntry(QString::fromStdString(name));
    }
    m_propertyValue->clear();
}

void CardDataPage::retrieveCardProperty() {
    const std::string name = m_properties->currentText().toStdString();
    // No selection gives an empty name, as right after a rebuild, so the control is not asked at
    // all.
    if (name.empty()) {
        m_propertyValue->clear();
        return;
    }
    std::string value;
    const int32_t result = control().retrieveCardProperty(name, value);
    // The value is shown whatever the result, and the result is then reported with extended code
    // 0.
    showText(m_propertyValue, value);
    host().resultLine("retrieveCardProperty", result, 0);
}

} // namespace korvane::pages
