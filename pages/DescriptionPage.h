#pragma once
// Who is answering: the control's and the service's descriptions and versions.

#include "Page.h"

namespace korvane::pages {

class DescriptionPage : public Page {
    Q_OBJECT
public:
    DescriptionPage(PageHost& host, QWidget* parent);

    void refreshControlDescription();
    void refreshServiceDescription();
};

} // namespace korvane::pages
