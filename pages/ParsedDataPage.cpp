#include "ParsedDataPage.h"

namespace korvane::pages {

ParsedDataPage::ParsedDataPage(PageHost& host, QWidget* parent) : Page(host, parent) {}

void ParsedDataPage::refreshParsedData() {  }

} // namespace korvane::pages
