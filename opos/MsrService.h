#pragma once
// The UnifiedPOS MSR device rules for one open reader: claim, enable, the
// input model and its events, the properties, error loci and responses,
// parsing and the data properties. What the reader reads comes from its
// source; what the application sees goes out through the event queue.

#include "ClaimLock.h"
#include "DataProperties.h"
#include "Dispatch.h"
#include "EventQueue.h"
#include "ReadData.h"
#include "ReaderSource.h"

#include <functional>
#include <memory>
#include <string>

namespace korvane::opos {

class MsrService : public readers::ReaderSink {
public:
    // Fires one event at the application (dispatch id and parameters).
    using Fire = std::function<void(control::DispId, control::Args&)>;

    // Starts the source; it delivers here until the service ends.
    MsrService(std::unique_ptr<readers::ReaderSource> source, EventQueue::Scheduler scheduler,
               Fire fire);
    ~MsrService() override;
    MsrService(const MsrService&) = delete;
    MsrService& operator=(const MsrService&) = delete;

    const readers::ReaderCapabilities& capabilities() const { return m_source->capabilities(); }

    control::Value get(control::DispId id) const;
    // Each returns the OPOS result code; extended receives ResultCodeExtended.
    int32_t put(control::DispId id, const control::Value& value);
    int32_t method(control::DispId id, control::Args& args, int32_t& extended);
    // Close: releases a claim; the caller then ends the service.
    int32_t close();

    // Tells the reader's panel that something it may show changed.
    void changed();
    // What is still on its way to the application (events to deliver, input
    // the reader is still bringing); empty when all is delivered.
    std::string pendingWork() const;

    // The reader's notes go here (the control's event sink).
    void setNoteSink(std::function<void(const std::string&)> sink) { m_noteSink = std::move(sink); }

    // ReaderSink
    void note(const std::string& text) override;
    readers::SwipeOutcome cardRead(const readers::CardRead& read) override;
    bool statusUpdate(int32_t code) override;
    std::string statusRefusal(int32_t code) const override;
    bool directIO(int32_t eventNumber, int32_t data, const std::string& text) override;
    readers::SwipeOutcome readiness() const override;
    std::string deviceStateText() const override;

private:
    struct Settings {
        bool autoDisable = false;
        bool deviceEnabled = false;
        bool decodeData = true;
        bool parseDecodeData = true;
        bool transmitSentinels = false;
        int32_t tracksToRead = 7;
        int32_t errorReportingType = 0;
        int32_t binaryConversion = 0;
        int32_t dataEncryptionAlgorithm = 1;
        int32_t powerNotify = 0;
        int32_t powerState = 2000;
    };

    int32_t putSetting(control::DispId id, const control::Value& value);
    int32_t claim(int32_t timeout);
    int32_t release();
    int32_t checkHealth(int32_t level);
    int32_t clearInput();
    int32_t retrieveCardProperty(const std::u16string& name, std::u16string* value);
    int32_t retrieveAuthenticationData(std::u16string* challenge);
    int32_t authenticate(const std::u16string& response, bool deauthenticate, int32_t& extended);
    int32_t needEnabled() const; // OPOS code when not claimed and enabled, else 0

    // What of the settings shapes the data properties.
    DataShape dataShape() const;
    void dropInput();
    void sendSettingsToReader();
    void deliver(QueuedEvent& event);

    std::unique_ptr<readers::ReaderSource> m_source;
    Fire m_fire;
    std::function<void(const std::string&)> m_noteSink;
    ClaimLock m_lock;
    EventQueue m_queue;
    Settings m_settings;
    DataProperties m_data;
    bool m_claimed = false;
    bool m_errorState = false;
    bool m_authenticated = false;
    std::u16string m_checkHealthText;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace korvane::opos
