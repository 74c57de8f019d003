/*
 * Shows the control's and the service's descriptions and versions in read-only fields. It also
 * keeps the last DeviceControlVersion read, which callers get through controlVersion() to compare
 * with ControlVersion19. refresh does nothing after Close, reads only the control's two properties
 * at Startup, and reads all six otherwise.
 */
#include "DescriptionPage.h"

#include "PageLayout.h"

#include <QLineEdit>

namespace korvane::pages {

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
    // Only the four text fields get the property; the two version fields keep their width.
    PageLayout::growWithWindow(
        {m_controlDescription, m_serviceDescription, m_physicalDescription, m_physicalName});
}

void DescriptionPage::refresh(const RefreshContext& context) {
    // A Closed pass returns before any read, so the fields keep what the open device reported.
    if (context.phase != RefreshPhase::Device || context.reason == RefreshReason::Closed)
        return;
    showText(m_controlDescription, control().GetDeviceControlDescription());
    // Stored before it is shown, and on the Startup pass too, so controlVersion() holds a read
    // value after the first Device pass; e.g. 1009000 equals ControlVersion19.
    m_controlVersionRead = control().GetDeviceControlVersion();
    showDecimal(m_controlVersion, m_controlVersionRead);
    if (context.reason == RefreshReason::Startup)
        return;
    showText(m_serviceDescription, control().GetDeviceServiceDescription());
    showDecimal(m_serviceVersion, control().GetDeviceServiceVersion());
    showText(m_physicalDescription, control().GetPhysicalDeviceDescription());
    showText(m_physicalName, control().GetPhysicalDeviceName());
}

} // namespace korvane::pages
