#pragma once
// Who is answering: the control's and the service's descriptions and versions.

#include "Page.h"

class QLineEdit;

namespace korvane::pages {

class DescriptionPage : public Page {
    Q_OBJECT
public:
    enum Id {
        DeviceControlDescriptionId = 1038,
        DeviceControlVersionId = 1010,
        DeviceServiceDescriptionId = 1011,
        DeviceServiceVersionId = 1012,
        PhysicalDeviceDescriptionId = 1013,
        PhysicalDeviceNameId = 1014,
    };

    DescriptionPage(PageHost& host, QWidget* parent);

    // Also sets the control-version-1.9 flag from the version read.
    void refreshControlDescription();
    void refreshServiceDescription();
    // Both, in page refresh order.
    void refreshInOrder();

private:
    QLineEdit* m_controlDescription;
    QLineEdit* m_controlVersion;
    QLineEdit* m_serviceDescription;
    QLineEdit* m_serviceVersion;
    QLineEdit* m_physicalDescription;
    QLineEdit* m_physicalName;
};

} // namespace korvane::pages
