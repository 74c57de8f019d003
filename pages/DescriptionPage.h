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

    // The version of release 1.9 controls, which lack the track-writing members.
    static constexpr int32_t ControlVersion19 = 1009000;

    DescriptionPage(PageHost& host, QWidget* parent);

    // Device phase: the control's description and version; the service's
    // fields too unless at startup.
    void refresh(const RefreshContext& context) override;

    // The DeviceControlVersion last read; 0 before the first.
    int32_t controlVersion() const { return m_controlVersionRead; }

private:
    QLineEdit* m_controlDescription;
    QLineEdit* m_controlVersion;
    QLineEdit* m_serviceDescription;
    QLineEdit* m_serviceVersion;
    QLineEdit* m_physicalDescription;
    QLineEdit* m_physicalName;
    int32_t m_controlVersionRead = 0;
};

} // namespace korvane::pages
