#pragma once
// What a tab page may use of the main dialog that owns it: the control binding,
// the report, the property switches and whether the device is open.

#include "COPOSMSR1.h"

#include <cstdint>
#include <string>

class QWidget;

namespace korvane::pages {

// The ten properties the Control and Track Control pages change only through
// the main dialog's switches.
enum class Switch {
    AutoDisable,
    DeviceEnabled,
    FreezeEvents,
    DataEventEnabled,
    DecodeData,
    ParseDecodeData,
    TransmitSentinels,
    TracksToRead,
    ErrorReportingType,
    BinaryConversion,
};

class PageHost {
public:
    virtual ~PageHost() = default;

    virtual control::COPOSMSR1& control() = 0;
    // The widget that owns message boxes shown on the host's behalf.
    virtual QWidget* hostWidget() = 0;

    // Report operations: a time-stamped entry, and the outcome of an OPOS call.
    virtual void reportLine(const std::string& name, const std::string& text) = 0;
    virtual void resultLine(const std::string& name, int32_t resultCode, int32_t extendedCode) = 0;

    // Writes the property, reads ResultCode, refreshes the pages unless the
    // result is OPOS_E_CLOSED, reports, and returns the result.
    virtual int32_t propertySwitch(Switch which, int32_t value) = 0;

    virtual bool openedFlag() const = 0;

    int32_t SetAutoDisable(bool v) { return propertySwitch(Switch::AutoDisable, v); }
    int32_t SetDeviceEnabled(bool v) { return propertySwitch(Switch::DeviceEnabled, v); }
    int32_t SetFreezeEvents(bool v) { return propertySwitch(Switch::FreezeEvents, v); }
    int32_t SetDataEventEnabled(bool v) { return propertySwitch(Switch::DataEventEnabled, v); }
    int32_t SetDecodeData(bool v) { return propertySwitch(Switch::DecodeData, v); }
    int32_t SetParseDecodeData(bool v) { return propertySwitch(Switch::ParseDecodeData, v); }
    int32_t SetTransmitSentinels(bool v) { return propertySwitch(Switch::TransmitSentinels, v); }
    int32_t SetTracksToRead(int32_t v) { return propertySwitch(Switch::TracksToRead, v); }
    int32_t SetErrorReportingType(int32_t v) {
        return propertySwitch(Switch::ErrorReportingType, v);
    }
    int32_t SetBinaryConversion(int32_t v) { return propertySwitch(Switch::BinaryConversion, v); }
};

} // namespace korvane::pages
