/*
 * Shows the eight parsed card fields as read-only labelled fields, driven by one table that pairs
 * each control identifier and label with the control's getter.
 */
#include "ParsedDataPage.h"

#include "PageLayout.h"

namespace korvane::pages {

namespace {

struct ParsedField {
    int id;
    const char* label;
    std::string (control::COPOSMSR1::*get)();
};

constexpr std::array<ParsedField, 8> Fields{{
    {ParsedDataPage::AccountNumberId, "AccountNumber:", &control::COPOSMSR1::GetAccountNumber},
    {ParsedDataPage::ExpirationDateId, "ExpirationDate:", &control::COPOSMSR1::GetExpirationDate},
    {ParsedDataPage::FirstNameId, "FirstName:", &control::COPOSMSR1::GetFirstName},
    {ParsedDataPage::MiddleInitialId, "MiddleInitial:", &control::COPOSMSR1::GetMiddleInitial},
    {ParsedDataPage::SurnameId, "Surname:", &control::COPOSMSR1::GetSurname},
    {ParsedDataPage::TitleId, "Title:", &control::COPOSMSR1::GetTitle},
    {ParsedDataPage::SuffixId, "Suffix:", &control::COPOSMSR1::GetSuffix},
    {ParsedDataPage::ServiceCodeId, "ServiceCode:", &control::COPOSMSR1::GetServiceCode},
}};

} // namespace

ParsedDataPage::ParsedDataPage(PageHost& host, QWidget* parent) : Page(host, parent) {
    auto* layout = new PageLayout(this);
    layout->setPageSize(266, 145);
    // Labels take x 10 to 74 and fields x 78 to 256; rows step 16 units from y 8, so the last row
    // sits at 120 and ends at 132, inside the 145-unit page.
    const Column column{10, 64, 78, 178};
    for (size_t i = 0; i < Fields.size(); ++i) {
        m_fields[i] = layout->labelledField(Fields[i].id, QString::fromLatin1(Fields[i].label),
                                            column, 8 + 16 * static_cast<int>(i));
    }
}

void ParsedDataPage::refresh(const RefreshContext& context) {
    // Other phases leave the fields as they are.
    if (context.phase != RefreshPhase::Card)
        return;
    for (size_t i = 0; i < Fields.size(); ++i) {
        // m_fields[i] matches Fields[i], so each getter's result goes to its own field.
        showText(m_fields[i], (control().*Fields[i].get)());
    }
}

} // namespace korvane::pages
