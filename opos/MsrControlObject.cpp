/*
 * Implements an MSR control object as one QObject that keeps its own settings, data properties,
 * claim lock and event queue, fed by a SimulatedReader through the ReaderInput callbacks. invoke
 * splits calls into get, put and method, and stores the result of each put and method as
 * ResultCode. Open copies a ReaderConfig from the catalog, resets all state, reuses one
 * SecureDevice per reader name across sessions, and creates the lock and the simulator; close
 * tears them down again. Swipes, status updates and DirectIO are queued as PendingEvents and
 * delivered later by pump through the Qt event loop. pump applies the freeze, DataEventEnabled and
 * in-handler rules and acts on the response to an error event.
 */
#include "MsrControlObject.h"

#include "OposCodes.h"
#include "SecureDevice.h"
#include "TrackFormat.h"

#include <QMetaObject>
#include <QtGlobal>

#include <algorithm>

namespace korvane::opos {

using namespace korvane::opos_codes;
using control::CallKind;
using control::Value;
namespace dispid = control::dispid;

namespace {

const char16_t* const kControlDescription = u"TestKorvane MSR control object, UnifiedPOS 1.13";
const char16_t* const kServiceDescription = u"TestKorvane simulated MSR service object";
// The order matches the values array in buildData index for index, and it also sets the order of
// CardPropertyList.
const char* const kCardPropertyNames[] = {"AccountNumber", "ExpirationDate", "FirstName",
                                          "MiddleInitial", "ServiceCode",    "Suffix",
                                          "Surname",       "Title"};

std::u16string ascii(const std::string& s) {
    return control::toUtf16(s);
}

// A missing argument reads as 0 or empty, so a short call still reaches the method's own checks.
int32_t longArg(const control::Args& args, size_t i) {
    return i < args.size() ? args[i].toLong() : 0;
}

std::u16string stringArg(const control::Args& args, size_t i) {
    return i < args.size() ? args[i].toString() : std::u16string();
}

// Returns nullptr when the argument is absent; the methods then skip writing a result.
std::u16string* stringRefArg(const control::Args& args, size_t i) {
    return i < args.size() ? args[i].stringRef() : nullptr;
}

} // namespace

MsrControlObject::MsrControlObject(ReaderCatalog catalog, QObject* parent)
    : QObject(parent), m_catalog(std::move(catalog)) {}

MsrControlObject::~MsrControlObject() {
    *m_alive = false;
    m_simulator.reset();
}

// ---- Dispatch ----

Value MsrControlObject::invoke(control::DispId id, CallKind kind, control::Args& args) {
    switch (kind) {
    case CallKind::PropertyGet:
        return get(id);
    case CallKind::PropertyPut: {
        // Every put and method starts with a cleared extended code; authenticate may set it during
        // the call.
        m_resultCodeExtended = 0;
        m_resultCode = put(id, args.empty() ? Value() : args[0]);
        changed();
        return Value();
    }
    case CallKind::Method: {
        m_resultCodeExtended = 0;
        m_resultCode = method(id, args);
        changed();
        return Value::fromLong(m_resultCode);
    }
    }
    return Value();
}

Value MsrControlObject::get(control::DispId id) const {
    // Reader properties read 0, false or empty while closed because r is null then. Settings and
    // data are reset on open and close, so they read their defaults too.
    const bool open = isOpen();
    const ReaderConfig* r = m_reader.get();
    const Settings& s = m_settings;
    const DataProperties& d = m_data;
    switch (id) {
    case dispid::AutoDisable:
        return Value::fromBool(s.autoDisable);
    case dispid::BinaryConversion:
        return Value::fromLong(s.binaryConversion);
    case dispid::CapPowerReporting:
        return Value::fromLong(open ? r->capPowerReporting : 0);
    case dispid::CheckHealthText:
        return Value::fromString(m_checkHealthText);
    case dispid::Claimed:
        return Value::fromBool(m_claimed);
    case dispid::DataCount:
        return Value::fromLong(m_dataCount);
    case dispid::DataEventEnabled:
        return Value::fromBool(s.dataEventEnabled);
    case dispid::DeviceEnabled:
        return Value::fromBool(s.deviceEnabled);
    case dispid::FreezeEvents:
        return Value::fromBool(s.freezeEvents);
    case dispid::PowerNotify:
        return Value::fromLong(s.powerNotify);
    case dispid::PowerState:
        return Value::fromLong(s.powerState);
    case dispid::ResultCode:
        return Value::fromLong(m_resultCode);
    case dispid::ResultCodeExtended:
        return Value::fromLong(m_resultCodeExtended);
    case dispid::State:
        // Closed; otherwise error from the moment an input error is queued until dropInput clears
        // it; otherwise idle.
        return Value::fromLong(!open ? OPOS_S_CLOSED : m_errorState ? OPOS_S_ERROR : OPOS_S_IDLE);
    case dispid::DeviceControlDescription:
        return Value::fromString(kControlDescription);
    case dispid::DeviceControlVersion:
        // A nonzero version from the open reader overrides the catalog's.
        return Value::fromLong(open && r->controlVersion != 0 ? r->controlVersion
                                                              : m_catalog.controlVersion);
    case dispid::DeviceServiceDescription:
        return Value::fromString(open ? kServiceDescription : u"");
    case dispid::DeviceServiceVersion:
        return Value::fromLong(open ? r->serviceVersion : 0);
    case dispid::PhysicalDeviceDescription:
        return Value::fromString(open ? ascii(r->physicalDescription) : u"");
    case dispid::PhysicalDeviceName:
        return Value::fromString(open ? ascii(r->name) : u"");
    case dispid::AccountNumber:
        return Value::fromString(d.accountNumber);
    case dispid::CapISO:
        return Value::fromBool(open && r->capIso);
    case dispid::CapJISOne:
        return Value::fromBool(open && r->capJisOne);
    case dispid::CapJISTwo:
        return Value::fromBool(open && r->capJisTwo);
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
        return Value::fromBool(open && r->capTransmitSentinels);
    case dispid::Track4Data:
        return Value::fromString(d.tracks[3]);
    case dispid::TransmitSentinels:
        return Value::fromBool(s.transmitSentinels);
    case dispid::CapWritableTracks:
        return Value::fromLong(open ? r->capWritableTracks : 0);
    case dispid::EncodingMaxLength:
        // Both write properties always read 0.
        return Value::fromLong(0);
    case dispid::TracksToWrite:
        return Value::fromLong(0);
    case dispid::AdditionalSecurityInformation:
        return Value::fromString(d.additionalSecurityInformation);
    case dispid::CapDataEncryption:
        return Value::fromLong(open ? r->capDataEncryption : 0);
    case dispid::CapDeviceAuthentication:
        return Value::fromLong(open ? r->capDeviceAuthentication : 0);
    case dispid::CapTrackDataMasking:
        return Value::fromBool(open && r->capTrackDataMasking);
    case dispid::CardPropertyList:
        return Value::fromString(d.cardPropertyList);
    case dispid::CardType:
        return Value::fromString(d.cardType);
    case dispid::CardTypeList:
        // BANK is the only card type this object reports.
        return Value::fromString(open ? u"BANK" : u"");
    case dispid::DataEncryptionAlgorithm:
        return Value::fromLong(s.dataEncryptionAlgorithm);
    case dispid::DeviceAuthenticated:
        return Value::fromBool(m_authenticated);
    case dispid::DeviceAuthenticationProtocol:
        // Reports challenge-response whenever the open reader supports authentication at all.
        return Value::fromLong(open && r->capDeviceAuthentication != MSR_DA_NOT_SUPPORTED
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

int32_t MsrControlObject::put(control::DispId id, const Value& value) {
    // Every put needs an open device, so m_reader is non-null in all the cases below.
    if (!isOpen())
        return OPOS_E_CLOSED;
    Settings& s = m_settings;
    // Both forms are read up front, and each case uses the one its property needs.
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
        s.dataEventEnabled = b;
        // Turning delivery on, or unfreezing, may release held events, so a pump is scheduled.
        schedulePump();
        return OPOS_SUCCESS;
    case dispid::DeviceEnabled:
        // Only the claimant can change DeviceEnabled, whether enabling or disabling.
        if (!m_claimed)
            return OPOS_E_NOTCLAIMED;
        s.deviceEnabled = b;
        // With power notification on, an enabled reader knows it is online.
        s.powerState = b && s.powerNotify == OPOS_PN_ENABLED ? OPOS_PS_ONLINE : OPOS_PS_UNKNOWN;
        return OPOS_SUCCESS;
    case dispid::FreezeEvents:
        s.freezeEvents = b;
        schedulePump();
        return OPOS_SUCCESS;
    case dispid::PowerNotify:
        // PowerNotify can change only on a reader that reports power, only while the device is
        // disabled, and only to disabled or enabled.
        if (m_reader->capPowerReporting == OPOS_PR_NONE || s.deviceEnabled ||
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
        // Setting parse forces decode on, and clearing decode clears parse, so parse is never on
        // without decode.
        if (b)
            s.decodeData = true;
        return OPOS_SUCCESS;
    case dispid::ErrorReportingType:
        if (n != MSR_ERT_CARD && n != MSR_ERT_TRACK)
            return OPOS_E_ILLEGAL;
        s.errorReportingType = n;
        return OPOS_SUCCESS;
    case dispid::TracksToRead:
        // A bit mask of tracks 1 to 4, where bit 0 is track 1: 1 reads track 1 only and 15 reads
        // all four.
        if (n < 1 || n > 15)
            return OPOS_E_ILLEGAL;
        s.tracksToRead = n;
        return OPOS_SUCCESS;
    case dispid::TransmitSentinels:
        if (b && !m_reader->capTransmitSentinels)
            return OPOS_E_ILLEGAL;
        s.transmitSentinels = b;
        return OPOS_SUCCESS;
    case dispid::DataEncryptionAlgorithm:
        // The value must be in range, and the reader's capability mask must have bit n-1 set; for
        // example, n = 3 needs bit 2 (value 4).
        if (n < MSR_DE_NONE || n > MSR_DE_AES_DUKPT ||
            (m_reader->capDataEncryption & (1 << (n - 1))) == 0)
            return OPOS_E_ILLEGAL;
        s.dataEncryptionAlgorithm = n;
        return OPOS_SUCCESS;
    default:
        return OPOS_E_ILLEGAL; // read-only or unknown
    }
}

int32_t MsrControlObject::method(control::DispId id, control::Args& args) {
    // Open is the only method accepted while closed.
    if (id == dispid::Open)
        return open(control::toUtf8(stringArg(args, 0)));
    if (!isOpen()) {
        // While closed, a method this object knows reports closed and anything else reports
        // illegal.
        const bool known =
            id == dispid::CheckHealth || id == dispid::Claim || id == dispid::ClearInput ||
            id == dispid::Close || id == dispid::Release || id == dispid::ClearInputProperties ||
            id == dispid::authenticateDevice || id == dispid::deauthenticateDevice ||
            id == dispid::retrieveCardProperty || id == dispid::retrieveDeviceAuthenticationData;
        return known ? OPOS_E_CLOSED : OPOS_E_ILLEGAL;
    }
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
        // Clears the data properties without touching the queue.
        m_data = DataProperties{};
        return OPOS_SUCCESS;
    case dispid::retrieveCardProperty:
        // The second argument receives the value only when it is passed by reference.
        return retrieveCardProperty(stringArg(args, 0), stringRefArg(args, 1));
    case dispid::retrieveDeviceAuthenticationData:
        return retrieveAuthenticationData(stringRefArg(args, 0));
    case dispid::authenticateDevice:
        // Both calls share authenticate; the flag picks which check runs and what m_authenticated
        // becomes.
        return authenticate(stringArg(args, 0), false);
    case dispid::deauthenticateDevice:
        return authenticate(stringArg(args, 0), true);
    default:
        return OPOS_E_ILLEGAL;
    }
}

// ---- Common methods ----

int32_t MsrControlObject::open(const std::string& name) {
    if (isOpen())
        return OPOS_E_ILLEGAL;
    const ReaderConfig* config = m_catalog.find(name);
    if (config == nullptr)
        return OPOS_E_NOEXIST;
    // The catalog entry is copied, so the session works from its own ReaderConfig.
    m_reader = std::make_unique<ReaderConfig>(*config);
    m_settings = Settings{};
    m_settings.dataEncryptionAlgorithm = m_reader->defaultEncryptionAlgorithm;
    m_data = DataProperties{};
    m_claimed = false;
    m_errorState = false;
    m_authenticated = false;
    m_dataCount = 0;
    m_checkHealthText.clear();
    m_queue.clear();
    // Advancing the session marks anything from an earlier open as stale; pump compares the
    // session after each handler.
    ++m_session;
    m_secure = nullptr;
    if (m_reader->isSecure()) {
        // The SecureDevice is kept per reader name across close and reopen, so its state carries
        // over between sessions. It is created only the first time.
        auto& slot = m_secureDevices[m_reader->name];
        if (!slot)
            slot = std::make_unique<SecureDevice>(m_reader->bdkHex, m_reader->initialKsnHex);
        m_secure = slot.get();
    }
    m_lock = std::make_unique<ClaimLock>(m_reader->name);
    // The simulator gets this object as its ReaderInput and the shared secure device, or null.
    m_simulator =
        std::make_unique<SimulatedReader>(*m_reader, static_cast<ReaderInput&>(*this), m_secure);
    emit simulatorOpened();
    return OPOS_SUCCESS;
}

int32_t MsrControlObject::close() {
    // Releasing first disables the device and drops input, exactly as Release does.
    if (m_claimed)
        release();
    // Changed before the queue is cleared, so a pump whose handler called Close skips its
    // error-response handling.
    ++m_session;
    m_queue.clear();
    m_simulator.reset();
    m_lock.reset();
    m_reader.reset();
    m_secure = nullptr;
    m_settings = Settings{};
    m_data = DataProperties{};
    m_errorState = false;
    m_dataCount = 0;
    m_checkHealthText.clear();
    emit simulatorClosed();
    return OPOS_SUCCESS;
}

int32_t MsrControlObject::claim(int32_t timeout) {
    // Claiming again succeeds without touching the lock.
    if (m_claimed)
        return OPOS_SUCCESS;
    // Only values of -1 and above are passed to the lock.
    if (timeout < -1)
        return OPOS_E_ILLEGAL;
    switch (m_lock->acquire(timeout)) {
    case ClaimLock::Result::Acquired:
        m_claimed = true;
        return OPOS_SUCCESS;
    case ClaimLock::Result::Timeout:
        return OPOS_E_TIMEOUT;
    case ClaimLock::Result::Failed:
        // A failure logs the lock's reason when it has one and reports a plain failure.
        if (!m_lock->error().empty())
            qWarning("Claim: %s", m_lock->error().c_str());
        return OPOS_E_FAILURE;
    }
    // Reached only for a lock result other than the three listed.
    return OPOS_E_FAILURE;
}

int32_t MsrControlObject::release() {
    if (!m_claimed)
        return OPOS_E_ILLEGAL;
    // Release disables the device, drops pending input and forgets authentication and any open
    // challenge, so the next claimant starts unauthenticated.
    m_settings.deviceEnabled = false;
    m_settings.powerState = OPOS_PS_UNKNOWN;
    // Input read for this claimant is not handed to the next one.
    dropInput();
    m_authenticated = false;
    if (m_secure)
        m_secure->forgetChallenge();
    m_lock->release();
    m_claimed = false;
    return OPOS_SUCCESS;
}

// Returns 0 when the device is claimed and enabled, so callers test it with if and return the
// first failure; not claimed is checked before disabled.
int32_t MsrControlObject::needEnabled() const {
    if (!m_claimed)
        return OPOS_E_NOTCLAIMED;
    if (!m_settings.deviceEnabled)
        return OPOS_E_DISABLED;
    return OPOS_SUCCESS;
}

int32_t MsrControlObject::checkHealth(int32_t level) {
    if (const int32_t rc = needEnabled())
        return rc;
    // Each known level records its success text in CheckHealthText; any other level is illegal.
    switch (level) {
    case OPOS_CH_INTERNAL:
        m_checkHealthText = u"Internal HCheck: Successful";
        break;
    case OPOS_CH_EXTERNAL:
        m_checkHealthText = u"External HCheck: Successful";
        break;
    case OPOS_CH_INTERACTIVE:
        m_checkHealthText = u"Interactive HCheck: Successful";
        break;
    default:
        return OPOS_E_ILLEGAL;
    }
    return OPOS_SUCCESS;
}

int32_t MsrControlObject::clearInput() {
    // Needs only the claim; the device does not have to be enabled.
    if (!m_claimed)
        return OPOS_E_NOTCLAIMED;
    dropInput();
    return OPOS_SUCCESS;
}

void MsrControlObject::dropInput() {
    // Only input is dropped, so status and DirectIO events stay. The error state ends along with
    // the input.
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [](const PendingEvent& e) { return e.isInput(); }),
                  m_queue.end());
    m_dataCount = 0;
    m_errorState = false;
}

// ---- MSR methods ----

int32_t MsrControlObject::retrieveCardProperty(const std::u16string& name, std::u16string* value) {
    // Names must exactly match the keys set by buildData, so an unknown name, or any name when no
    // valid bank card has been decoded, is illegal.
    auto it = m_data.cardProperties.find(control::toUtf8(name));
    if (it == m_data.cardProperties.end())
        return OPOS_E_ILLEGAL;
    if (value)
        *value = it->second;
    return OPOS_SUCCESS;
}

int32_t MsrControlObject::retrieveAuthenticationData(std::u16string* challenge) {
    if (const int32_t rc = needEnabled())
        return rc;
    // Needs a secure reader whose authentication capability is something other than not supported.
    if (m_secure == nullptr || m_reader->capDeviceAuthentication == MSR_DA_NOT_SUPPORTED)
        return OPOS_E_ILLEGAL;
    // The challenge follows the current DataEncryptionAlgorithm; a null result reports failure.
    auto data = m_secure->newChallenge(m_settings.dataEncryptionAlgorithm);
    if (!data)
        return OPOS_E_FAILURE;
    if (challenge)
        *challenge = ascii(*data);
    return OPOS_SUCCESS;
}

int32_t MsrControlObject::authenticate(const std::u16string& response, bool deauthenticate) {
    if (const int32_t rc = needEnabled())
        return rc;
    // A response is checked only against an outstanding challenge from
    // retrieveDeviceAuthenticationData.
    if (m_secure == nullptr || m_reader->capDeviceAuthentication == MSR_DA_NOT_SUPPORTED ||
        !m_secure->hasChallenge())
        return OPOS_E_ILLEGAL;
    const std::string text = control::toUtf8(response);
    const int32_t algorithm = m_settings.dataEncryptionAlgorithm;
    const bool ok = deauthenticate ? m_secure->checkDeauthenticate(text, algorithm)
                                   : m_secure->checkAuthenticate(text, algorithm);
    if (!ok) {
        // A failed check is reported as extended, and the extended code says which of the two
        // checks failed.
        m_resultCodeExtended = deauthenticate ? OPOS_EMSR_DEVICE_DEAUTHENTICATION_FAILED
                                              : OPOS_EMSR_DEVICE_AUTHENTICATION_FAILED;
        return OPOS_E_EXTENDED;
    }
    m_authenticated = !deauthenticate;
    return OPOS_SUCCESS;
}

// ---- Input from the reader ----

MsrControlObject::DataProperties MsrControlObject::buildData(const Card& card, uint32_t readTracks,
                                                             int32_t& status, bool& keysExhausted) {
    const Settings& s = m_settings;
    // Encryption needs a secure device and an algorithm other than none; masking also needs the
    // reader's masking capability.
    const bool encrypting = m_secure != nullptr && s.dataEncryptionAlgorithm != MSR_DE_NONE;
    const bool masking = encrypting && m_reader->capTrackDataMasking;
    DataProperties d;
    std::array<std::string, 4> clear;
    std::array<std::string, 4> visible; // decoded content as the clear properties show it
    status = 0;
    for (int t = 0; t < kTrackCount; ++t) {
        if ((readTracks & (1u << t)) == 0)
            continue;
        const std::string& content = card.tracks[static_cast<size_t>(t)];
        // Masked content feeds the clear track properties and the parser; the unmasked content
        // goes only into encryption.
        visible[static_cast<size_t>(t)] = masking ? maskTrack(t, content) : content;
        clear[static_cast<size_t>(t)] = deliverTrack(t, content, s.transmitSentinels, s.decodeData);
        const std::string shown =
            deliverTrack(t, visible[static_cast<size_t>(t)], s.transmitSentinels, s.decodeData);
        d.tracks[static_cast<size_t>(t)] = binaryConvert(shown, s.binaryConversion);
        // The DataEvent status packs each track's delivered length, capped at 255, into one byte
        // per track, with track 1 in the lowest byte. A 79-character track 1 and a 40-character
        // track 2 give 79 + 40*256 = 10319.
        status |= static_cast<int32_t>(std::min<size_t>(shown.size(), 255) << (8 * t));
    }
    if (s.decodeData) {
        // Parsing sees tracks 1 and 2 as shown, possibly masked; a track that was not read is
        // empty here.
        const ParsedCard p = parseIsoCard(visible[0], visible[1]);
        d.cardType = p.valid ? u"BANK" : u"UNKNOWN";
        if (p.valid) {
            const std::string values[] = {p.accountNumber, p.expirationDate, p.firstName,
                                          p.middleInitial, p.serviceCode,    p.suffix,
                                          p.surname,       p.title};
            std::string list;
            for (size_t i = 0; i < std::size(kCardPropertyNames); ++i) {
                d.cardProperties[kCardPropertyNames[i]] = ascii(values[i]);
                list += (i ? "," : "") + std::string(kCardPropertyNames[i]);
            }
            d.cardPropertyList = ascii(list);
        }
        // The separate parsed properties need ParseDecodeData, while the card property map needs
        // only DecodeData and a valid parse.
        if (s.parseDecodeData && p.valid) {
            d.accountNumber = ascii(p.accountNumber);
            d.expirationDate = ascii(p.expirationDate);
            d.serviceCode = ascii(p.serviceCode);
            d.surname = ascii(p.surname);
            d.suffix = ascii(p.suffix);
            d.firstName = ascii(p.firstName);
            d.middleInitial = ascii(p.middleInitial);
            d.title = ascii(p.title);
            d.track1Discretionary = binaryConvert(p.track1Discretionary, s.binaryConversion);
            d.track2Discretionary = binaryConvert(p.track2Discretionary, s.binaryConversion);
        }
    }
    keysExhausted = false;
    if (encrypting) {
        // All four clear tracks are encrypted together; tracks that were not read go in as empty
        // strings.
        auto sealed = m_secure->encryptTracks(clear, s.dataEncryptionAlgorithm);
        if (!sealed) {
            // An empty result is reported through keysExhausted, and everything built so far is
            // dropped.
            keysExhausted = true;
            return DataProperties{};
        }
        d.additionalSecurityInformation = ascii(sealed->ksnHex);
        for (size_t t = 0; t < 4; ++t) {
            d.encrypted[t] = ascii(sealed->hex[t]);
            d.encryptedLength[t] = sealed->lengths[t];
        }
    }
    return d;
}

void MsrControlObject::enqueueInputError(int32_t resultCode, int32_t extended, DataProperties data,
                                         bool fillsData) {
    PendingEvent e;
    e.kind = PendingEvent::Kind::InputError;
    e.resultCode = resultCode;
    e.extended = extended;
    e.data = std::move(data);
    e.fillsData = fillsData;
    if (m_dataCount > 0) {
        // Data is waiting: a first report goes ahead of it, the second after it.
        PendingEvent head = e;
        head.locus = OPOS_EL_INPUT_DATA;
        head.fillsData = false;
        head.data = DataProperties{};
        m_queue.push_front(std::move(head));
    }
    e.locus = OPOS_EL_INPUT;
    m_queue.push_back(std::move(e));
    // The error state lasts until dropInput, which pump calls after the error's handler unless the
    // handler answers continue-input to the input-data report.
    m_errorState = true;
}

SwipeOutcome MsrControlObject::acceptSwipe(const Card& card, const TrackErrors& errors) {
    if (!isOpen() || !m_settings.deviceEnabled)
        return SwipeOutcome::NotEnabled;
    // A reader that requires authentication ignores swipes until the device is authenticated.
    if (m_reader->capDeviceAuthentication == MSR_DA_REQUIRED && !m_authenticated)
        return SwipeOutcome::NotAuthenticated;

    uint32_t readable = 0;
    // ISO covers tracks 1 to 3 (bits 0 to 2) and JIS-II covers track 4 (bit 3). TracksToRead is
    // cut down to these, so 15 on an ISO-only reader reads 7.
    if (m_reader->capIso)
        readable |= 0x7;
    if (m_reader->capJisTwo)
        readable |= 0x8;
    const uint32_t readTracks = static_cast<uint32_t>(m_settings.tracksToRead) & readable;

    std::array<TrackError, 4> trackErrors{};
    bool anyData = false;
    for (int t = 0; t < kTrackCount; ++t) {
        if ((readTracks & (1u << t)) == 0)
            continue;
        // Errors on tracks that were not read are ignored.
        trackErrors[static_cast<size_t>(t)] = errors.tracks[static_cast<size_t>(t)];
        anyData = anyData || !card.tracks[static_cast<size_t>(t)].empty();
    }
    // Nothing encoded on any track asked for: the reader finds no start sentinel.
    if (!anyData) {
        for (int t = 0; t < kTrackCount; ++t) {
            if (readTracks & (1u << t))
                trackErrors[static_cast<size_t>(t)] = TrackError::Start;
        }
    }
    const bool anyError = std::any_of(trackErrors.begin(), trackErrors.end(),
                                      [](TrackError e) { return e != TrackError::None; });
    SwipeOutcome outcome = SwipeOutcome::Queued;
    if (!anyError) {
        PendingEvent e;
        e.kind = PendingEvent::Kind::Data;
        bool exhausted = false;
        // On a clean read, buildData also fills the DataEvent status.
        e.data = buildData(card, readTracks, e.status, exhausted);
        if (exhausted) {
            // When the secure device can give no more results, the read becomes a plain failure
            // error event with no data.
            enqueueInputError(OPOS_E_FAILURE, 0, DataProperties{}, false);
            outcome = SwipeOutcome::KeysExhausted;
        } else {
            e.fillsData = true;
            m_queue.push_back(std::move(e));
            ++m_dataCount;
        }
    } else {
        int32_t extended = 0;
        DataProperties partial;
        bool fills = false;
        // Per-track reporting packs each track's extendedCodeOf value into one byte, with track 1
        // lowest, just like the data status. The tracks that read cleanly are then built as
        // partial data.
        if (m_settings.errorReportingType == MSR_ERT_TRACK) {
            uint32_t packed = 0;
            uint32_t goodTracks = 0;
            for (int t = 0; t < kTrackCount; ++t) {
                packed |= static_cast<uint32_t>(extendedCodeOf(trackErrors[static_cast<size_t>(t)]))
                          << (8 * t);
                if ((readTracks & (1u << t)) &&
                    trackErrors[static_cast<size_t>(t)] == TrackError::None)
                    goodTracks |= 1u << t;
            }
            extended = static_cast<int32_t>(packed);
            // Tracks read well are handed over with the error.
            if (goodTracks != 0) {
                int32_t unused = 0;
                bool exhausted = false;
                partial = buildData(card, goodTracks, unused, exhausted);
                fills = !exhausted;
            }
        } else {
            // Card-wide reporting takes the code of the first failing track.
            for (TrackError te : trackErrors) {
                if (te != TrackError::None) {
                    extended = extendedCodeOf(te);
                    break;
                }
            }
        }
        enqueueInputError(OPOS_E_EXTENDED, extended, std::move(partial), fills);
    }
    // AutoDisable turns the device off after any swipe that reaches this point, whether it was
    // good or bad.
    if (m_settings.autoDisable) {
        m_settings.deviceEnabled = false;
        m_settings.powerState = OPOS_PS_UNKNOWN;
    }
    schedulePump();
    changed();
    return outcome;
}

bool MsrControlObject::acceptStatusUpdate(int32_t code) {
    if (!isOpen() || !m_settings.deviceEnabled)
        return false;
    // Power codes update PowerState only while notification is on; every code is queued either
    // way.
    if (code >= OPOS_SUE_POWER_ONLINE && code <= OPOS_SUE_POWER_OFF_OFFLINE &&
        m_settings.powerNotify == OPOS_PN_ENABLED)
        m_settings.powerState = code;
    PendingEvent e;
    e.kind = PendingEvent::Kind::StatusUpdate;
    e.status = code;
    m_queue.push_back(std::move(e));
    schedulePump();
    changed();
    return true;
}

bool MsrControlObject::acceptDirectIO(int32_t eventNumber, int32_t data, const std::string& text) {
    // Dropped rather than queued while closed or disabled, and the caller sees false.
    if (!isOpen() || !m_settings.deviceEnabled)
        return false;
    PendingEvent e;
    e.kind = PendingEvent::Kind::DirectIO;
    e.status = eventNumber;
    e.value = data;
    e.text = control::toUtf16(text);
    m_queue.push_back(std::move(e));
    schedulePump();
    changed();
    return true;
}

std::string MsrControlObject::deviceStateText() const {
    if (!isOpen())
        return "CLOSED";
    std::string text = m_errorState ? "ERROR" : "IDLE";
    if (m_claimed)
        text += ", claimed";
    if (m_settings.deviceEnabled)
        text += ", enabled";
    if (m_settings.dataEventEnabled)
        text += ", DataEventEnabled";
    if (m_settings.freezeEvents)
        text += ", events frozen";
    if (m_authenticated)
        text += ", authenticated";
    if (!m_queue.empty())
        text += ", " + std::to_string(m_queue.size()) + " event(s) waiting";
    return text;
}

// ---- Event delivery ----

void MsrControlObject::schedulePump() {
    // At most one pump is posted at a time; each pump posts the next one itself.
    if (m_pumpScheduled)
        return;
    m_pumpScheduled = true;
    // Queued: never inside the call that caused the event.
    QMetaObject::invokeMethod(this, &MsrControlObject::pump, Qt::QueuedConnection);
}

void MsrControlObject::pump() {
    // Cleared first so that the reschedule at the end can post again.
    m_pumpScheduled = false;
    // A handler still running holds everything after it, in order.
    if (!isOpen() || m_inHandler || m_settings.freezeEvents)
        return;
    // Finds the first event that may go now; held input does not block later status or DirectIO
    // events.
    auto it = std::find_if(m_queue.begin(), m_queue.end(), [this](const PendingEvent& e) {
        return !e.isInput() || m_settings.dataEventEnabled;
    });
    if (it == m_queue.end())
        return;
    PendingEvent event = std::move(*it);
    m_queue.erase(it);

    int32_t response = 0;
    int32_t ioData = event.value;
    std::u16string ioText = event.text;
    control::Args params;
    control::DispId id = 0;
    switch (event.kind) {
    case PendingEvent::Kind::Data:
        id = dispid::DataEvent;
        // A data event moves its properties into place and turns DataEventEnabled off before the
        // handler runs.
        m_settings.dataEventEnabled = false;
        m_data = std::move(event.data);
        --m_dataCount;
        params = {Value::fromLong(event.status)};
        break;
    case PendingEvent::Kind::InputError:
        id = dispid::ErrorEvent;
        if (event.fillsData)
            m_data = std::move(event.data);
        // The response the handler may overwrite through the reference starts as continue-input
        // for the input-data report and as clear for the input report.
        response = event.locus == OPOS_EL_INPUT_DATA ? OPOS_ER_CONTINUEINPUT : OPOS_ER_CLEAR;
        params = {Value::fromLong(event.resultCode), Value::fromLong(event.extended),
                  Value::fromLong(event.locus), Value::fromLongRef(&response)};
        break;
    case PendingEvent::Kind::StatusUpdate:
        id = dispid::StatusUpdateEvent;
        params = {Value::fromLong(event.status)};
        break;
    case PendingEvent::Kind::DirectIO:
        id = dispid::DirectIOEvent;
        params = {Value::fromLong(event.status), Value::fromLongRef(&ioData),
                  Value::fromStringRef(&ioText)};
        break;
    }

    const std::shared_ptr<bool> alive = m_alive;
    // Remembered so it can tell afterwards whether the handler closed or reopened the device.
    const uint64_t session = m_session;
    m_inHandler = true;
    // changed runs with m_inHandler already set, before the sink is called.
    changed();
    if (m_sink)
        m_sink->onEvent(id, params);
    if (!*alive)
        return; // the handler destroyed the control
    m_inHandler = false;

    // Response handling is skipped if the handler closed or reopened the device, because the queue
    // then belongs to another session.
    if (session == m_session && event.kind == PendingEvent::Kind::InputError) {
        if (event.locus == OPOS_EL_INPUT) {
            // Clear is the default; retry means read again, which starts from an
            // empty queue; continue-input is not valid here and counts as clear.
            dropInput();
        } else if (response == OPOS_ER_CLEAR) {
            dropInput();
        }
        // Continue-input (and anything else) at EL_INPUT_DATA: stay in error,
        // deliver the data, then the EL_INPUT report.
    }
    // Keeps the chain going until the queue holds nothing that can be delivered.
    schedulePump();
    changed();
}

} // namespace korvane::opos
