#pragma once
// The device-authentication handshake of a secure reader.

#include "Page.h"

namespace korvane::pages {

class AuthenticationPage : public Page {
    Q_OBJECT
public:
    AuthenticationPage(PageHost& host, QWidget* parent);

    bool refresh();
};

} // namespace korvane::pages
