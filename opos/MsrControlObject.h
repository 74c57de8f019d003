#pragma once
// The stand-in OPOS MSR control object with its service: a UnifiedPOS 1.13
// device state machine answering dispatch calls, the input model with its
// event queue, and the simulated readers behind it.

#include "ClaimLock.h"
#include "Dispatch.h"
#include "ReaderCatalog.h"
#include "SimulatedReader.h"

#include <QObject>

#include <array>
#include <deque>
#include <map>
#include <memory>

namespace korvane::opos {

class SecureDevice;

class MsrControlObject : public QObject, public control::ControlObject, private ReaderInput {
    Q_OBJECT
public:
    explicit MsrControlObject(ReaderCatalog catalog, QObject* parent = nullptr);
    ~MsrControlObject() override;

    control::Value invoke(control::DispId id, control::CallKind kind, control::Args& args) override;
    void setEventSink(control::EventSink* sink) override { m_sink = sink; }

    // The open simulated reader, or nullptr while no reader is open.
    SimulatedReader* simulator() const { return m_simulator.get(); }
    const ReaderCatalog& catalog() const { return m_catalog; }
    // e.g. "IDLE, claimed, enabled, DataEventEnabled, 1 queued".
    std::string stateText() const { return deviceStateText(); }
    // Events waiting for delivery (held by FreezeEvents, DataEventEnabled or a
    // handler still running).
    size_t pendingEvents() const { return m_queue.size(); }

signals:
    void simulatorOpened();
    void simulatorClosed();
    // Any change a reader window may show: state, queue, KSN.
    void stateChanged();

private:
    // Data properties, filled just before a DataEvent (or a per-track
    // ErrorEvent) is delivered and cleared by ClearInputProperties.
    struct DataProperties {
        std::array<std::u16string, 4> tracks;
        std::u16string track1Discretionary, track2Discretionary;
        std::u16string accountNumber, expirationDate, firstName, middleInitial, surname, suffix,
            title, serviceCode;
        std::u16string cardType, cardPropertyList;
        std::map<std::string, std::u16string> cardProperties;
        std::u16string additionalSecurityInformation;
        std::array<std::u16string, 4> encrypted;
        std::array<int32_t, 4> encryptedLength{};
    };

    struct PendingEvent {
        enum class Kind { Data, InputError, StatusUpdate, DirectIO } kind = Kind::Data;
        DataProperties data;
        bool fillsData = false;
        int32_t status = 0; // DataEvent status, or status-update / DirectIO number
        int32_t resultCode = 0, extended = 0, locus = 0;
        int32_t value = 0; // DirectIO data
        std::u16string text;
        bool isInput() const { return kind == Kind::Data || kind == Kind::InputError; }
    };

    struct Settings {
        bool autoDisable = false;
        bool dataEventEnabled = false;
        bool deviceEnabled = false;
        bool freezeEvents = false;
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

    // ReaderInput
    SwipeOutcome acceptSwipe(const Card& card, const TrackErrors& errors) override;
    bool acceptStatusUpdate(int32_t code) override;
    bool acceptDirectIO(int32_t eventNumber, int32_t data, const std::string& text) override;
    std::string deviceStateText() const override;

    control::Value get(control::DispId id) const;
    int32_t put(control::DispId id, const control::Value& value);
    int32_t method(control::DispId id, control::Args& args);

    int32_t open(const std::string& name);
    int32_t close();
    int32_t claim(int32_t timeout);
    int32_t release();
    int32_t checkHealth(int32_t level);
    int32_t clearInput();
    int32_t retrieveCardProperty(const std::u16string& name, std::u16string* value);
    int32_t retrieveAuthenticationData(std::u16string* challenge);
    int32_t authenticate(const std::u16string& response, bool deauthenticate);
    int32_t needEnabled() const; // OPOS code when not claimed and enabled, else 0

    bool isOpen() const { return m_reader != nullptr; }
    DataProperties buildData(const Card& card, uint32_t readTracks, int32_t& status,
                             bool& keysExhausted);
    void enqueueInputError(int32_t resultCode, int32_t extended, DataProperties data,
                           bool fillsData);
    void dropInput();
    void schedulePump();
    void pump();
    void changed() { emit stateChanged(); }

    ReaderCatalog m_catalog;
    control::EventSink* m_sink = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // Per open session.
    std::unique_ptr<ReaderConfig> m_reader;
    std::unique_ptr<SimulatedReader> m_simulator;
    std::unique_ptr<ClaimLock> m_lock;
    SecureDevice* m_secure = nullptr; // of the open reader, when secure
    Settings m_settings;
    DataProperties m_data;
    bool m_claimed = false;
    bool m_errorState = false;
    bool m_authenticated = false;
    int32_t m_dataCount = 0;
    std::u16string m_checkHealthText;
    std::deque<PendingEvent> m_queue;
    bool m_inHandler = false;
    bool m_pumpScheduled = false;
    uint64_t m_session = 0;

    int32_t m_resultCode = 0;
    int32_t m_resultCodeExtended = 0;

    // Key state outlives Open and Close, as a real reader's counter does.
    std::map<std::string, std::unique_ptr<SecureDevice>> m_secureDevices;
};

} // namespace korvane::opos
