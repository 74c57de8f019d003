#include "CardDataPage.h"

namespace korvane::pages {

CardDataPage::CardDataPage(PageHost& host, QWidget* parent) : Page(host, parent) {}

void CardDataPage::refreshCardData() {  }

} // namespace korvane::pages
