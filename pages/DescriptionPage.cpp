#include "DescriptionPage.h"

#include "PageLayout.h"

namespace korvane::pages {

namespace {
// The version number of release 1.9 controls, which lack the track-writing members.
constexpr int32_t ControlVersion19 = 1009000;
} // namespace

DescriptionPage::DescriptionPage(PageHost& host, QWidget* parent) : Page(host, parent) {
    auto* layout = new PageLayout(this);
    layout->setPageSize(273, 145);
    const Column column{10, 100, 112, 152};
    m_controlDescription = layout->labelledField(
        DeviceControlDescriptionId, QStringLiteral("DeviceControlDescription:"), column, 12);
    m_controlVersion = layout->labelledField(DeviceControlVersionId,
                                             QStringLiteral("DeviceControlVersion:"), column, 32);
    m_serviceDescription = layout->labelledField(
        DeviceServiceDescriptionId, QStringLiteral("DeviceServiceDescription:"), column, 52);
    m_serviceVersion = layout->labelledField(DeviceServiceVersionId,
                                             QStringLiteral("DeviceServiceVersion:"), column, 72);
    m_physicalDescription = layout->labelledField(
        PhysicalDeviceDescriptionId, QStringLiteral("PhysicalDeviceDescription:"), column, 92);
    m_physicalName = layout->labelledField(PhysicalDeviceNameId,
                                           QStringLiteral("PhysicalDeviceName:"), column, 112);
}

void DescriptionPage::refreshControlDescription() {
    showText(m_controlDescription, control().GetDeviceControlDescription());
    const int32_t version = control().GetDeviceControlVersion();
    setControlVersion19Flag(version == ControlVersion19);
    showDecimal(m_controlVersion, version);
}

void DescriptionPage::refreshServiceDescription() {
    showText(m_serviceDescription, control().GetDeviceServiceDescription());
    showDecimal(m_serviceVersion, control().GetDeviceServiceVersion());
    showText(m_physicalDescription, control().GetPhysicalDeviceDescription());
    showText(m_physicalName, control().GetPhysicalDeviceName());
}

void DescriptionPage::refreshInOrder() {
    refreshControlDescription();
    refreshServiceDescription();
}

} // namespace korvane::pages
