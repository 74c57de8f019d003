#include "MsrService.h"

#include "OposCodes.h"
#include "ReadData.h"
#include "TrackFormat.h"

#include <QtGlobal>

#include <algorithm>

namespace korvane::opos {

using namespace korvane::opos_codes;
using control::Value;
using readers::CardRead;
using readers::SwipeOutcome;
using readers::TrackError;
namespace dispid = control::dispid;

namespace {

std::u16string ascii(const std::string& s) {
    return control::toUtf16(s);
}

int32_t longArg(const control::Args& args, size_t i) {
    return i < args.size() ? args[i].toLong() : 0;
}

std::u16string stringArg(const control::Args& args, size_t i) {
    return i < args.size() ? args[i].toString() : std::u16string();
}

std::u16string* stringRefArg(const control::Args& args, size_t i) {
    return i < args.size() ? args[i].stringRef() : nullptr;
}

} // namespace

MsrService::MsrService(std::unique_ptr<readers::ReaderSource> source,
                       EventQueue::Scheduler scheduler, Fire fire)
    : m_source(std::move(source)), m_fire(std::move(fire)), m_lock(m_source->capabilities().name),
      m_queue(std::move(scheduler), [this](QueuedEvent& event) { deliver(event); }) {
    const readers::ReaderCapabilities& caps = m_source->capabilities();
    m_settings.dataEncryptionAlgorithm = caps.defaultEncryptionAlgorithm;
    if (caps.capPowerReporting != OPOS_PR_NONE)
        m_settings.powerNotify = caps.initialPowerNotify;
    sendSettingsToReader();
    m_source->start(*this);
}

MsrService::~MsrService() {
    *m_alive = false;
    m_source->stop();
}

void MsrService::changed() {
    m_source->deviceStateChanged();
}

void MsrService::sendSettingsToReader() {
    readers::ReadSettings read;
    read.tracks = static_cast<uint32_t>(m_settings.tracksToRead);
    read.encryptionAlgorithm = m_settings.dataEncryptionAlgorithm;
    read.transmitSentinels = m_settings.transmitSentinels;
    read.decodeData = m_settings.decodeData;
    read.deliverPartialReads = m_settings.errorReportingType == MSR_ERT_TRACK;
    m_source->applySettings(read);
}

// ---- Properties and methods ----

Value MsrService::get(control::DispId id) const {
    const readers::ReaderCapabilities* r = &capabilities();
    const Settings& s = m_settings;
    const DataProperties& d = m_data;
    switch (id) {
    case dispid::AutoDisable:
        return Value::fromBool(s.autoDisable);
    case dispid::BinaryConversion:
        return Value::fromLong(s.binaryConversion);
    case dispid::CapPowerReporting:
        return Value::fromLong(r->capPowerReporting);
    case dispid::CheckHealthText:
        return Value::fromString(m_checkHealthText);
    case dispid::Claimed:
        return Value::fromBool(m_claimed);
    case dispid::DataCount:
        return Value::fromLong(m_queue.dataCount());
    case dispid::DataEventEnabled:
        return Value::fromBool(m_queue.dataEventEnabled());
    case dispid::DeviceEnabled:
        return Value::fromBool(s.deviceEnabled);
    case dispid::FreezeEvents:
        return Value::fromBool(m_queue.frozen());
    case dispid::PowerNotify:
        return Value::fromLong(s.powerNotify);
    case dispid::PowerState:
        return Value::fromLong(s.powerState);
    case dispid::State:
        return Value::fromLong(m_errorState ? OPOS_S_ERROR : OPOS_S_IDLE);
    case dispid::DeviceServiceDescription:
        return Value::fromString(ascii(r->serviceDescription));
    case dispid::DeviceServiceVersion:
        return Value::fromLong(r->serviceVersion);
    case dispid::PhysicalDeviceDescription:
        return Value::fromString(ascii(r->physicalDescription));
    case dispid::PhysicalDeviceName:
        return Value::fromString(ascii(r->name));
    case dispid::AccountNumber:
        return Value::fromString(d.accountNumber);
    case dispid::CapISO:
        return Value::fromBool(r->capIso);
    case dispid::CapJISOne:
        return Value::fromBool(r->capJisOne);
    case dispid::CapJISTwo:
        return Value::fromBool(r->capJisTwo);
    case dispid::DecodeData:
        return Value::fromBool(s.decodeData);
    case dispid::ErrorReportingType:
        return Value::fromLong(s.errorReportingType);
    case dispid::ExpirationDate:
        return Value::fromString(d.expirationDate);
    case dispid::FirstName:
        return Value::fromString(d.firstName);
    case dispid::MiddleInitial:
        return Value::fromString(d.middleInitial);
    case dispid::ParseDecodeData:
        return Value::fromBool(s.parseDecodeData);
    case dispid::ServiceCode:
        return Value::fromString(d.serviceCode);
    case dispid::Suffix:
        return Value::fromString(d.suffix);
    case dispid::Surname:
        return Value::fromString(d.surname);
    case dispid::Title:
        return Value::fromString(d.title);
    case dispid::Track1Data:
        return Value::fromString(d.tracks[0]);
    case dispid::Track1DiscretionaryData:
        return Value::fromString(d.track1Discretionary);
    case dispid::Track2Data:
        return Value::fromString(d.tracks[1]);
    case dispid::Track2DiscretionaryData:
        return Value::fromString(d.track2Discretionary);
    case dispid::Track3Data:
        return Value::fromString(d.tracks[2]);
    case dispid::TracksToRead:
        return Value::fromLong(s.tracksToRead);
    case dispid::CapTransmitSentinels:
        return Value::fromBool(r->capTransmitSentinels);
    case dispid::Track4Data:
        return Value::fromString(d.tracks[3]);
    case dispid::TransmitSentinels:
        return Value::fromBool(s.transmitSentinels);
    case dispid::CapWritableTracks:
        return Value::fromLong(r->capWritableTracks);
    case dispid::EncodingMaxLength:
        return Value::fromLong(0);
    case dispid::TracksToWrite:
        return Value::fromLong(0);
    case dispid::AdditionalSecurityInformation:
        return Value::fromString(d.additionalSecurityInformation);
    case dispid::CapDataEncryption:
        return Value::fromLong(r->capDataEncryption);
    case dispid::CapDeviceAuthentication:
        return Value::fromLong(r->capDeviceAuthentication);
    case dispid::CapTrackDataMasking:
        return Value::fromBool(r->capTrackDataMasking);
    case dispid::CardPropertyList:
        return Value::fromString(d.cardPropertyList);
    case dispid::CardType:
        return Value::fromString(d.cardType);
    case dispid::CardTypeList:
        return Value::fromString(u"BANK");
    case dispid::DataEncryptionAlgorithm:
        return Value::fromLong(s.dataEncryptionAlgorithm);
    case dispid::DeviceAuthenticated:
        return Value::fromBool(m_authenticated);
    case dispid::DeviceAuthenticationProtocol:
        return Value::fromLong(r->capDeviceAuthentication != MSR_DA_NOT_SUPPORTED
                                   ? MSR_AP_CHALLENGERESPONSE
                                   : MSR_AP_NONE);
    case dispid::Track1EncryptedData:
        return Value::fromString(d.encrypted[0]);
    case dispid::Track1EncryptedDataLength:
        return Value::fromLong(d.encryptedLength[0]);
    case dispid::Track2EncryptedData:
        return Value::fromString(d.encrypted[1]);
    case dispid::Track2EncryptedDataLength:
        return Value::fromLong(d.encryptedLength[1]);
    case dispid::Track3EncryptedData:
        return Value::fromString(d.encrypted[2]);
    case dispid::Track3EncryptedDataLength:
        return Value::fromLong(d.encryptedLength[2]);
    case dispid::Track4EncryptedData:
        return Value::fromString(d.encrypted[3]);
    case dispid::Track4EncryptedDataLength:
        return Value::fromLong(d.encryptedLength[3]);
    default:
        return Value();
    }
}

int32_t MsrService::put(control::DispId id, const Value& value) {
    const int32_t result = putSetting(id, value);
    if (result == OPOS_SUCCESS)
        sendSettingsToReader();
    return result;
}

int32_t MsrService::putSetting(control::DispId id, const Value& value) {
    Settings& s = m_settings;
    const int32_t n = value.toLong();
    const bool b = value.toBool();
    switch (id) {
    case dispid::AutoDisable:
        s.autoDisable = b;
        return OPOS_SUCCESS;
    case dispid::BinaryConversion:
        if (n < OPOS_BC_NONE || n > OPOS_BC_DECIMAL)
            return OPOS_E_ILLEGAL;
        s.binaryConversion = n;
        return OPOS_SUCCESS;
    case dispid::DataEventEnabled:
        m_queue.setDataEventEnabled(b);
        return OPOS_SUCCESS;
    case dispid::DeviceEnabled: {
        if (!m_claimed)
            return OPOS_E_NOTCLAIMED;
        const bool wasEnabled = s.deviceEnabled;
        if (b && !wasEnabled) {
            if (const int32_t result = m_source->enableDevice(); result != OPOS_SUCCESS)
                return result;
        } else if (!b && wasEnabled) {
            m_source->disableDevice();
        }
        s.deviceEnabled = b;
        if (!b) {
            s.powerState = OPOS_PS_UNKNOWN;
        } else if (!wasEnabled && s.powerNotify == OPOS_PN_ENABLED) {
            // With power notification on, an enabled reader knows and says it is online.
            s.powerState = OPOS_PS_ONLINE;
            m_queue.pushStatusUpdate(OPOS_SUE_POWER_ONLINE);
        }
        return OPOS_SUCCESS;
    }
    case dispid::FreezeEvents:
        m_queue.setFrozen(b);
        return OPOS_SUCCESS;
    case dispid::PowerNotify:
        if (capabilities().capPowerReporting == OPOS_PR_NONE || s.deviceEnabled ||
            (n != OPOS_PN_DISABLED && n != OPOS_PN_ENABLED))
            return OPOS_E_ILLEGAL;
        s.powerNotify = n;
        return OPOS_SUCCESS;
    case dispid::DecodeData:
        s.decodeData = b;
        if (!b)
            s.parseDecodeData = false; // parsing needs decoded data
        return OPOS_SUCCESS;
    case dispid::ParseDecodeData:
        s.parseDecodeData = b;
        if (b)
            s.decodeData = true;
        return OPOS_SUCCESS;
    case dispid::ErrorReportingType:
        if (n != MSR_ERT_CARD && n != MSR_ERT_TRACK)
            return OPOS_E_ILLEGAL;
        s.errorReportingType = n;
        return OPOS_SUCCESS;
    case dispid::TracksToRead:
        if (n < 1 || n > 15)
            return OPOS_E_ILLEGAL;
        s.tracksToRead = n;
        return OPOS_SUCCESS;
    case dispid::TransmitSentinels:
        if (b && !capabilities().capTransmitSentinels)
            return OPOS_E_ILLEGAL;
        s.transmitSentinels = b;
        return OPOS_SUCCESS;
    case dispid::DataEncryptionAlgorithm:
        // Only between Claim and enabling: a reader is set up before it reads.
        if (!m_claimed || s.deviceEnabled)
            return OPOS_E_ILLEGAL;
        if (n < MSR_DE_NONE || n > MSR_DE_AES_DUKPT ||
            (capabilities().capDataEncryption & (1 << (n - 1))) == 0)
            return OPOS_E_ILLEGAL;
        s.dataEncryptionAlgorithm = n;
        return OPOS_SUCCESS;
    default:
        return OPOS_E_ILLEGAL; // read-only or unknown
    }
}

int32_t MsrService::method(control::DispId id, control::Args& args, int32_t& extended) {
    switch (id) {
    case dispid::Close:
        return close();
    case dispid::Claim:
        return claim(longArg(args, 0));
    case dispid::Release:
        return release();
    case dispid::CheckHealth:
        return checkHealth(longArg(args, 0));
    case dispid::ClearInput:
        return clearInput();
    case dispid::ClearInputProperties:
        m_data = DataProperties{};
        return OPOS_SUCCESS;
    case dispid::retrieveCardProperty:
        return retrieveCardProperty(stringArg(args, 0), stringRefArg(args, 1));
    case dispid::retrieveDeviceAuthenticationData:
        return retrieveAuthenticationData(stringRefArg(args, 0));
    case dispid::authenticateDevice:
        return authenticate(stringArg(args, 0), false, extended);
    case dispid::deauthenticateDevice:
        return authenticate(stringArg(args, 0), true, extended);
    default:
        return OPOS_E_ILLEGAL;
    }
}

int32_t MsrService::close() {
    if (m_claimed)
        release();
    m_queue.clear();
    return OPOS_SUCCESS;
}

int32_t MsrService::claim(int32_t timeout) {
    if (m_claimed)
        return OPOS_SUCCESS;
    if (timeout < -1)
        return OPOS_E_ILLEGAL;
    switch (m_lock.acquire(timeout)) {
    case ClaimLock::Result::Acquired:
        if (const int32_t result = m_source->claimDevice(timeout); result != OPOS_SUCCESS) {
            m_lock.release();
            return result;
        }
        m_claimed = true;
        return OPOS_SUCCESS;
    case ClaimLock::Result::Timeout:
        return OPOS_E_TIMEOUT;
    case ClaimLock::Result::Failed:
        if (!m_lock.error().empty())
            qWarning("Claim: %s", m_lock.error().c_str());
        return OPOS_E_FAILURE;
    }
    return OPOS_E_FAILURE;
}

int32_t MsrService::release() {
    if (!m_claimed)
        return OPOS_E_ILLEGAL;
    if (m_settings.deviceEnabled)
        m_source->disableDevice();
    m_source->releaseDevice();
    m_settings.deviceEnabled = false;
    m_settings.powerState = OPOS_PS_UNKNOWN;
    // Nothing read or held for this claimant reaches the next one.
    m_queue.clear();
    m_errorState = false;
    m_authenticated = false;
    if (readers::DeviceAuthentication* auth = m_source->authentication())
        auth->forgetChallenge();
    m_lock.release();
    m_claimed = false;
    return OPOS_SUCCESS;
}

int32_t MsrService::needEnabled() const {
    if (!m_claimed)
        return OPOS_E_NOTCLAIMED;
    if (!m_settings.deviceEnabled)
        return OPOS_E_DISABLED;
    return OPOS_SUCCESS;
}

int32_t MsrService::checkHealth(int32_t level) {
    if (const int32_t rc = needEnabled())
        return rc;
    if (level != OPOS_CH_INTERNAL && level != OPOS_CH_EXTERNAL && level != OPOS_CH_INTERACTIVE)
        return OPOS_E_ILLEGAL;
    // The reader says what it found: a reader that is not there does not pass.
    const readers::HealthReport report = m_source->checkHealth(level);
    m_checkHealthText = ascii(report.text);
    changed();
    return report.resultCode;
}

int32_t MsrService::clearInput() {
    if (!m_claimed)
        return OPOS_E_NOTCLAIMED;
    dropInput();
    return OPOS_SUCCESS;
}

void MsrService::dropInput() {
    m_queue.dropInput();
    m_errorState = false;
}

// ---- MSR methods ----

int32_t MsrService::retrieveCardProperty(const std::u16string& name, std::u16string* value) {
    const std::string key = control::toUtf8(name);
    // A defined name answers even before a card (with nothing); others are illegal.
    if (std::find(std::begin(kCardPropertyNames), std::end(kCardPropertyNames), key) ==
        std::end(kCardPropertyNames))
        return OPOS_E_ILLEGAL;
    const auto it = m_data.cardProperties.find(key);
    if (value)
        *value = it == m_data.cardProperties.end() ? std::u16string() : it->second;
    return OPOS_SUCCESS;
}

int32_t MsrService::retrieveAuthenticationData(std::u16string* challenge) {
    if (const int32_t rc = needEnabled())
        return rc;
    readers::DeviceAuthentication* auth = m_source->authentication();
    if (auth == nullptr)
        return OPOS_E_ILLEGAL;
    auto data = auth->newChallenge(m_settings.dataEncryptionAlgorithm);
    if (!data)
        return OPOS_E_FAILURE;
    if (challenge)
        *challenge = ascii(*data);
    return OPOS_SUCCESS;
}

int32_t MsrService::authenticate(const std::u16string& response, bool deauthenticate,
                                 int32_t& extended) {
    if (const int32_t rc = needEnabled())
        return rc;
    readers::DeviceAuthentication* auth = m_source->authentication();
    if (auth == nullptr || !auth->hasChallenge())
        return OPOS_E_ILLEGAL;
    if (!auth->checkResponse(control::toUtf8(response), deauthenticate,
                             m_settings.dataEncryptionAlgorithm)) {
        extended = deauthenticate ? OPOS_EMSR_DEVICE_DEAUTHENTICATION_FAILED
                                  : OPOS_EMSR_DEVICE_AUTHENTICATION_FAILED;
        return OPOS_E_EXTENDED;
    }
    if (m_authenticated == deauthenticate) {
        m_authenticated = !deauthenticate;
        m_queue.pushStatusUpdate(m_authenticated ? MSR_SUE_DEVICE_AUTHENTICATED
                                                 : MSR_SUE_DEVICE_DEAUTHENTICATED);
    }
    return OPOS_SUCCESS;
}
// ---- Input from the reader ----

DataShape MsrService::dataShape() const {
    return {m_settings.decodeData, m_settings.parseDecodeData, m_settings.transmitSentinels,
            m_settings.binaryConversion};
}

SwipeOutcome MsrService::readiness() const {
    if (!m_settings.deviceEnabled)
        return SwipeOutcome::NotEnabled;
    if (capabilities().capDeviceAuthentication == MSR_DA_REQUIRED && !m_authenticated)
        return SwipeOutcome::NotAuthenticated;
    return SwipeOutcome::Queued;
}

SwipeOutcome MsrService::cardRead(const CardRead& read) {
    if (const SwipeOutcome ready = readiness(); ready != SwipeOutcome::Queued)
        return ready;
    if (m_queue.inputFull())
        return SwipeOutcome::Dropped;

    const uint32_t good = readers::goodTracks(read);
    const bool anyError = good != read.tracksRead;
    SwipeOutcome outcome = SwipeOutcome::Queued;
    if (!anyError) {
        if (read.failed) {
            QueuedEvent failure;
            failure.resultCode = OPOS_E_FAILURE;
            m_queue.pushInputError(std::move(failure));
            m_errorState = true;
            outcome = SwipeOutcome::KeysExhausted;
        } else {
            QueuedEvent data;
            data.data = buildData(read, read.tracksRead, dataShape(), data.status);
            data.fillsData = true;
            m_queue.pushData(std::move(data));
            if (m_settings.autoDisable) {
                m_source->disableDevice();
                m_settings.deviceEnabled = false;
                m_settings.powerState = OPOS_PS_UNKNOWN;
            }
        }
    } else {
        QueuedEvent error;
        error.resultCode = OPOS_E_EXTENDED;
        if (m_settings.errorReportingType == MSR_ERT_TRACK) {
            error.extended = packedTrackCodes(read);
            // Tracks read well are handed over with the error; the failed
            // ones (all of them, it may be) become empty.
            if (good != 0 && !read.failed) {
                int32_t unused = 0;
                error.data = buildData(read, good, dataShape(), unused);
            }
            error.fillsData = true;
        } else {
            for (TrackError e : read.errors) {
                if (e != TrackError::None) {
                    error.extended = readers::extendedCodeOf(e);
                    break;
                }
            }
        }
        m_queue.pushInputError(std::move(error));
        m_errorState = true;
    }
    changed();
    return outcome;
}

std::string MsrService::statusRefusal(int32_t code) const {
    if (!m_settings.deviceEnabled)
        return "the device is not enabled";
    if (code >= OPOS_SUE_POWER_ONLINE && code <= OPOS_SUE_POWER_OFF_OFFLINE) {
        // Power events only while notification is on, and only the states the
        // reader reports: standard readers know online and off/offline.
        const int32_t reporting = capabilities().capPowerReporting;
        if (reporting == OPOS_PR_NONE)
            return "the reader reports no power states (CapPowerReporting is OPOS_PR_NONE)";
        if (m_settings.powerNotify != OPOS_PN_ENABLED)
            return "PowerNotify is off";
        if (reporting == OPOS_PR_STANDARD && code != OPOS_SUE_POWER_ONLINE &&
            code != OPOS_SUE_POWER_OFF_OFFLINE)
            return "a reader with standard power reporting knows only online and off/offline";
    }
    return {};
}

bool MsrService::statusUpdate(int32_t code) {
    if (!statusRefusal(code).empty())
        return false;
    if (code >= OPOS_SUE_POWER_ONLINE && code <= OPOS_SUE_POWER_OFF_OFFLINE)
        m_settings.powerState = code;
    m_queue.pushStatusUpdate(code);
    changed();
    return true;
}

bool MsrService::directIO(int32_t eventNumber, int32_t data, const std::string& text) {
    if (!m_settings.deviceEnabled)
        return false;
    m_queue.pushDirectIO(eventNumber, data, control::toUtf16(text));
    changed();
    return true;
}

void MsrService::note(const std::string& text) {
    if (m_noteSink)
        m_noteSink(text);
}

std::string MsrService::pendingWork() const {
    std::string text;
    if (const size_t events = m_queue.deliverable(); events != 0)
        text = std::to_string(events) + (events == 1 ? " event" : " events") +
               " still to be delivered";
    if (const std::string busy = m_source->busyWith(); !busy.empty())
        text += (text.empty() ? "" : "; ") + busy;
    return text;
}

std::string MsrService::deviceStateText() const {
    std::string text = m_errorState ? "ERROR" : "IDLE";
    if (m_claimed)
        text += ", claimed";
    if (m_settings.deviceEnabled)
        text += ", enabled";
    if (m_queue.dataEventEnabled())
        text += ", DataEventEnabled";
    if (m_queue.frozen())
        text += ", events frozen";
    if (m_authenticated)
        text += ", authenticated";
    if (m_queue.size() != 0)
        text += ", " + std::to_string(m_queue.size()) + " event(s) waiting";
    return text;
}

// ---- Event delivery ----

void MsrService::deliver(QueuedEvent& event) {
    int32_t response = 0;
    int32_t ioData = event.value;
    std::u16string ioText = event.text;
    control::Args params;
    control::DispId id = 0;
    switch (event.kind) {
    case QueuedEvent::Kind::Data:
        id = dispid::DataEvent;
        m_data = std::move(event.data);
        params = {Value::fromLong(event.status)};
        break;
    case QueuedEvent::Kind::InputError:
        id = dispid::ErrorEvent;
        if (event.fillsData)
            m_data = std::move(event.data);
        response = event.locus == OPOS_EL_INPUT_DATA ? OPOS_ER_CONTINUEINPUT : OPOS_ER_CLEAR;
        params = {Value::fromLong(event.resultCode), Value::fromLong(event.extended),
                  Value::fromLong(event.locus), Value::fromLongRef(&response)};
        break;
    case QueuedEvent::Kind::StatusUpdate:
        id = dispid::StatusUpdateEvent;
        params = {Value::fromLong(event.status)};
        break;
    case QueuedEvent::Kind::DirectIO:
        id = dispid::DirectIOEvent;
        params = {Value::fromLong(event.status), Value::fromLongRef(&ioData),
                  Value::fromStringRef(&ioText)};
        break;
    }

    const std::shared_ptr<bool> alive = m_alive;
    changed();
    m_fire(id, params);
    if (!*alive)
        return; // the handler closed the device

    if (event.kind == QueuedEvent::Kind::InputError) {
        // At the input locus Clear is the default; retry means read again,
        // which starts from an empty queue; continue-input is not valid there
        // and counts as clear. At the input-data locus only Clear drops the
        // data; continue-input (and anything else) delivers it, then the
        // input report.
        if (event.locus == OPOS_EL_INPUT || response == OPOS_ER_CLEAR)
            dropInput();
    }
    changed();
}

} // namespace korvane::opos
