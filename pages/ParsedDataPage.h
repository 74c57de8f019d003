#pragma once
// The card holder and card fields parsed from the last card.

#include "Page.h"

#include <array>

class QLineEdit;

namespace korvane::pages {

class ParsedDataPage : public Page {
    Q_OBJECT
public:
    enum Id {
        AccountNumberId = 1029,
        ExpirationDateId = 1010,
        FirstNameId = 1011,
        MiddleInitialId = 1012,
        SurnameId = 1013,
        TitleId = 1014,
        SuffixId = 1015,
        ServiceCodeId = 1016,
    };

    ParsedDataPage(PageHost& host, QWidget* parent);

    // Card phase: the eight parsed fields.
    void refresh(const RefreshContext& context) override;

private:
    // In page order, AccountNumber to ServiceCode.
    std::array<QLineEdit*, 8> m_fields{};
};

} // namespace korvane::pages
