#pragma once
// Encrypted track data of a secure reader and its decryption.

#include "Page.h"

namespace korvane::pages {

class EncryptionPage : public Page {
    Q_OBJECT
public:
    EncryptionPage(PageHost& host, QWidget* parent);

    bool refresh();
};

} // namespace korvane::pages
