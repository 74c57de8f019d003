#include "EncryptionPage.h"

namespace korvane::pages {

EncryptionPage::EncryptionPage(PageHost& host, QWidget* parent) : Page(host, parent) {}

bool EncryptionPage::refresh() { return true; }

} // namespace korvane::pages
