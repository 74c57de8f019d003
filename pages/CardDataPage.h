#pragma once
// Card type, card properties, and retrieving one property's value.

#include "Page.h"

namespace korvane::pages {

class CardDataPage : public Page {
    Q_OBJECT
public:
    CardDataPage(PageHost& host, QWidget* parent);

    void refreshCardData();
};

} // namespace korvane::pages
