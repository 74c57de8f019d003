#pragma once
// Card type, card properties, and retrieving one property's value.

#include "Page.h"

class QLineEdit;
class QPushButton;

namespace korvane::pages {

class DropDownList;

class CardDataPage : public Page {
    Q_OBJECT
public:
    enum Id {
        CardTypeId = 1228,
        CardTypeListId = 1220,
        CardPropertyListId = 1218,
        ChooseCardPropertyId = 1219,
        RetrieveCardPropertyId = 1217,
        PropertyValueId = 1015,
    };

    CardDataPage(PageHost& host, QWidget* parent);

    // Card phase: the fields follow every pass; the property list is rebuilt
    // (and the value cleared) only for input, so a timed pass keeps the
    // tester's choice.
    void refresh(const RefreshContext& context) override;

private:
    void retrieveCardProperty();

    QLineEdit* m_cardType;
    QLineEdit* m_cardTypeList;
    QLineEdit* m_cardPropertyList;
    DropDownList* m_properties;
    QPushButton* m_retrieve;
    QLineEdit* m_propertyValue;
};

} // namespace korvane::pages
