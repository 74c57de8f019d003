#include "AuthenticationPage.h"

namespace korvane::pages {

AuthenticationPage::AuthenticationPage(PageHost& host, QWidget* parent) : Page(host, parent) {}

bool AuthenticationPage::refresh() { return true; }

} // namespace korvane::pages
