#include "DescriptionPage.h"

namespace korvane::pages {

DescriptionPage::DescriptionPage(PageHost& host, QWidget* parent) : Page(host, parent) {}

void DescriptionPage::refreshControlDescription() {  }
void DescriptionPage::refreshServiceDescription() {  }

} // namespace korvane::pages
