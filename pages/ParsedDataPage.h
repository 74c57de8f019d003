#pragma once
// The card holder and card fields parsed from the last card.

#include "Page.h"

namespace korvane::pages {

class ParsedDataPage : public Page {
    Q_OBJECT
public:
    ParsedDataPage(PageHost& host, QWidget* parent);

    void refreshParsedData();
};

} // namespace korvane::pages
