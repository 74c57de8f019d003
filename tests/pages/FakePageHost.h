/*
 * Gives tests a page host whose property switch maps each Switch to the matching setter on a
 * COPOSMSR1 binding, then reads ResultCode and records the outcome. Its flags, counters and the
 * refresh callback are public fields that tests set and check directly. SixPages builds all pages
 * on one parent and installs itself as the host's refresh callback for its lifetime. propertyReads
 * filters the fake's call log down to the property reads a refresh made.
 */
#pragma once
// A PageHost over FakeControl (or another control object) that behaves as the main dialog's does: a
// switch writes the property, reads ResultCode, refreshes unless 101 and records a result line. The
// six pages' refresh runs in the main dialog's order.

#include "CardDataPage.h"
#include "ControlPage.h"
#include "DescriptionPage.h"
#include "FakeControl.h"
#include "OposCodes.h"
#include "PageHost.h"
#include "ParsedDataPage.h"
#include "TrackControlPage.h"
#include "TrackDataPage.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane::testing {

// One recorded call outcome; the defaulted == lets whole vectors of lines be compared in
// EXPECT_EQ.
struct ResultLine {
    std::string name;
    int32_t result;
    int32_t extended;
    bool operator==(const ResultLine&) const = default;
};

class FakePageHost : public pages::PageHost {
public:
    // Over the built-in fake, or over another control object (not owned).
    explicit FakePageHost(control::ControlObject* object = nullptr)
        : m_binding(object != nullptr ? object : &m_fake) {}

    // Always the built-in fake; when another object was passed in, the pages' calls go to that
    // object instead.
    FakeControl& fake() { return m_fake; }
    control::COPOSMSR1& control() override { return m_binding; }
    // No widget is given to pages as the host widget.
    QWidget* hostWidget() override { return nullptr; }

    void reportLine(const std::string& name, const std::string& text) override {
        // Stored as "name: text".
        reports.push_back(name + ": " + text);
    }
    void resultLine(const std::string& name, int32_t result, int32_t extended) override {
        results.push_back({name, result, extended});
    }

    // Boolean switches take any nonzero value as true, and the three numeric switches pass the
    // value through unchanged.
    int32_t propertySwitch(pages::Switch which, int32_t value) override {
        using pages::Switch;
        std::string name;
        switch (which) {
        case Switch::AutoDisable:
            m_binding.SetAutoDisable(value != 0);
            name = "SetAutoDisable";
            break;
        case Switch::DeviceEnabled:
            m_binding.SetDeviceEnabled(value != 0);
            name = "SetDeviceEnabled";
            break;
        case Switch::FreezeEvents:
            m_binding.SetFreezeEvents(value != 0);
            name = "SetFreezeEvents";
            break;
        case Switch::DataEventEnabled:
            m_binding.SetDataEventEnabled(value != 0);
            name = "SetDataEventEnabled";
            break;
        case Switch::DecodeData:
            m_binding.SetDecodeData(value != 0);
            name = "SetDecodeData";
            break;
        case Switch::ParseDecodeData:
            m_binding.SetParseDecodeData(value != 0);
            name = "SetParseDecodeData";
            break;
        case Switch::TransmitSentinels:
            m_binding.SetTransmitSentinels(value != 0);
            name = "SetTransmitSentinels";
            break;
        case Switch::TracksToRead:
            m_binding.SetTracksToRead(value);
            name = "SetTracksToRead";
            break;
        case Switch::ErrorReportingType:
            m_binding.SetErrorReportingType(value);
            name = "SetErrorReportingType";
            break;
        case Switch::BinaryConversion:
            m_binding.SetBinaryConversion(value);
            name = "SetBinaryConversion";
            break;
        }
        // Read after the setter, so it reports that write's outcome.
        const int32_t result = m_binding.GetResultCode();
        // Only OPOS_E_CLOSED skips the refresh; other failures such as OPOS_E_ILLEGAL still
        // refresh and are counted.
        if (result != opos_codes::OPOS_E_CLOSED) {
            ++refreshes;
            if (refresh) {
                refresh();
            }
        }
        // Recorded after any refresh has run, and returned so the caller can react to the code.
        resultLine(name, result, 0);
        return result;
    }

    bool openedFlag() const override { return opened; }
    bool claimedFlag() const override { return claimed; }
    bool eventRefreshFlag() const override { return eventRefresh; }
    bool releasedFlag() const override { return released; }
    // Lets a page reset the released flag after acting on it.
    void clearReleasedFlag() override { released = false; }

    bool opened = false;
    bool claimed = false;
    bool eventRefresh = false;
    bool released = false;
    // Counts each non-closed switch even when no refresh callback is set.
    int refreshes = 0;
    // May be empty; SixPages sets it and clears it again.
    std::function<void()> refresh;
    std::vector<std::string> reports;
    std::vector<ResultLine> results;

private:
    // Declared before m_binding, so the fake is built before the binding and destroyed after it.
    FakeControl m_fake;
    control::COPOSMSR1 m_binding;
};

// The six pages on one parent, refreshed in the main dialog's order.
struct SixPages {
    // Pages are created as children of parent, which deletes them; parent is declared first, so it
    // is built before them.
    explicit SixPages(FakePageHost& host)
        : description(new pages::DescriptionPage(host, &parent)),
          control(new pages::ControlPage(host, &parent)),
          trackControl(new pages::TrackControlPage(host, &parent)),
          trackData(new pages::TrackDataPage(host, &parent)),
          parsedData(new pages::ParsedDataPage(host, &parent)),
          cardData(new pages::CardDataPage(host, &parent)), m_host(host) {
        // Captures this, so the destructor must clear the callback before the pages go away.
        host.refresh = [this] { refreshAll(false); };
    }
    ~SixPages() { m_host.refresh = nullptr; }

    // Sets the event flag only for the duration of this pass, so pages can tell an event refresh
    // apart through eventRefreshFlag.
    void refreshAll(bool forEvent) {
        m_host.eventRefresh = forEvent;
        description->refreshInOrder();
        control->refreshInOrder();
        trackControl->refreshInOrder();
        // The three version-dependent reads run only when the version-1.9 flag is off.
        if (!pages::controlVersion19Flag()) {
            control->refreshEncodingMaxLength();
            control->refreshTracksToWrite();
            trackControl->refreshCapWritableTracks();
        }
        trackData->refreshTrackData();
        parsedData->refreshParsedData();
        cardData->refreshCardData();
        m_host.eventRefresh = false;
    }

    QWidget parent;
    pages::DescriptionPage* description;
    pages::ControlPage* control;
    pages::TrackControlPage* trackControl;
    pages::TrackDataPage* trackData;
    pages::ParsedDataPage* parsedData;
    pages::CardDataPage* cardData;

private:
    FakePageHost& m_host;
};

// The properties read, in order, ResultCode left out.
inline std::vector<control::DispId> propertyReads(const FakeControl& fake) {
    std::vector<control::DispId> ids;
    for (const auto& call : fake.calls()) {
        if (call.kind == control::CallKind::PropertyGet && call.id != control::dispid::ResultCode) {
            ids.push_back(call.id);
        }
    }
    return ids;
}

} // namespace korvane::testing
