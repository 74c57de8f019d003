#pragma once
// Where card data comes from. A reader source delivers what a real reader
// delivers: one decoded read per swipe (per-track content or failure; for a
// secure reader also the ciphertext and the key serial number), plus status
// and DirectIO events, into one sink. The MSR service behind the control
// object applies the UnifiedPOS rules to it; the source knows none of them.

#include "TrackFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace korvane::readers {

// Why a track could not be read.
enum class TrackError { None, Start, End, Parity, Lrc };

// The OPOS extended code of a track error (201 to 204), 0 for none.
int32_t extendedCodeOf(TrackError error);

// One swipe as the reader decoded it.
struct CardRead {
    // The reader could not produce a read at all (a secure reader whose keys
    // are spent): no content is valid.
    bool failed = false;
    // Bit t: track t+1 was read (well or not).
    uint32_t tracksRead = 0;
    // Tracks 1 to 4: the characters between the sentinels, as the reader shows
    // them in clear (masked by a secure reader that masks), and each track's
    // read error. Empty and no error: nothing encoded on that track.
    std::array<std::string, kTrackCount> tracks;
    std::array<TrackError, kTrackCount> errors{};

    // A secure reader's sealed tracks, when it encrypted them.
    struct Sealed {
        std::string ksnHex;                              // 20 hex digits
        std::array<std::string, kTrackCount> cipherHex;  // uppercase hex
        std::array<int32_t, kTrackCount> clearLengths{}; // bytes before padding
    };
    std::optional<Sealed> sealed;
};

// The tracks a reader with these capabilities can read at all (bit t: track t+1).
struct ReaderCapabilities;
uint32_t readableTracks(const ReaderCapabilities& capabilities);

// The tracks read without an error (bit t: track t+1): what is handed over
// with a per-track error, and what a secure reader seals.
uint32_t goodTracks(const CardRead& read);

// A read that found nothing on any track asked for found no start sentinel
// there: it becomes a start-sentinel error on each of those tracks, so that
// every reader answers a blank (or unrequested) stripe alike. A read with
// content, a track error or a failure is left as it is.
void markNothingFound(CardRead& read, uint32_t requested);

// What a reader is and can do, as its service object reports it.
struct ReaderCapabilities {
    std::string name; // logical device name
    std::string physicalDescription;
    std::string serviceDescription = "TestKorvane simulated MSR service object";
    int32_t controlVersion = 0; // DeviceControlVersion while open; 0: the control's own
    int32_t serviceVersion = 1013000;

    bool capIso = true;
    bool capJisOne = false;
    bool capJisTwo = true;
    bool capTransmitSentinels = true;
    int32_t capPowerReporting = 1; // OPOS_PR_STANDARD
    int32_t capWritableTracks = 0;

    // Secure readers: CapDataEncryption bits 0x1 / 0x2 / 0x4, the algorithm
    // selected after Open, masking and authentication (MSR_DA_*).
    int32_t capDataEncryption = 0x1;
    int32_t defaultEncryptionAlgorithm = 1;
    bool capTrackDataMasking = false;
    int32_t capDeviceAuthentication = 0;

    // A test aid: the PowerNotify the service starts with (the console cannot
    // set it), so that power events can be seen.
    int32_t initialPowerNotify = 0;
};

// How the host has set the reader up: which tracks it reads and how a secure
// reader seals them. The service sends it whenever one of these changes.
struct ReadSettings {
    uint32_t tracks = 0xF;           // bit t: track t+1 is read
    int32_t encryptionAlgorithm = 1; // MSR_DE_*
    bool transmitSentinels = false;  // the sealed tracks carry what the host sees
    bool decodeData = true;
    // A swipe with a bad track still hands over (and seals) the good tracks.
    bool deliverPartialReads = false;
};

// What a swipe came to, for the one who swiped.
enum class SwipeOutcome {
    Queued,           // data or an error event was queued
    NotEnabled,       // the device is not enabled: the card was not read
    NotAuthenticated, // the reader requires authentication first
    NoSuchCard,
    KeysExhausted, // the DUKPT counter is spent: the reader reported a failure
    Dropped,       // the queue of input the application has not taken is full
};

const char* swipeOutcomeText(SwipeOutcome outcome);

// What CheckHealth found: an OPOS result code and the CheckHealthText.
struct HealthReport {
    int32_t resultCode = 0;
    std::string text;
};

// The check-health texts of a reader with nothing to check beyond itself.
HealthReport healthySimulated(int32_t level);

// The service side, to which a started source delivers.
class ReaderSink {
public:
    virtual ~ReaderSink() = default;
    virtual SwipeOutcome cardRead(const CardRead& read) = 0;
    // False when the device is not enabled.
    virtual bool statusUpdate(int32_t code) = 0;
    // Why statusUpdate(code) would not raise the event now; empty when it would.
    virtual std::string statusRefusal(int32_t code) const = 0;
    virtual bool directIO(int32_t eventNumber, int32_t data, const std::string& text) = 0;
    // What the reader did by itself that the session should show (a
    // replayed pause shortened, reads dropped): a line of the call trace.
    virtual void note(const std::string& /*text*/) {}
    // Whether a swipe now would be taken (enabled, authenticated if required).
    virtual SwipeOutcome readiness() const = 0;
    // e.g. "IDLE, claimed, enabled, DataEventEnabled".
    virtual std::string deviceStateText() const = 0;
};

// Device authentication, for a source whose reader offers it.
class DeviceAuthentication {
public:
    virtual ~DeviceAuthentication() = default;
    // A fresh challenge (hex); nullopt when the reader cannot make one.
    virtual std::optional<std::string> newChallenge(int32_t algorithm) = 0;
    virtual bool hasChallenge() const = 0;
    virtual bool checkResponse(const std::string& responseHex, bool deauthenticate,
                               int32_t algorithm) = 0;
    virtual void forgetChallenge() = 0;
};

class ReaderSource {
public:
    virtual ~ReaderSource() = default;
    virtual const ReaderCapabilities& capabilities() const = 0;
    // Delivers into the sink from now on, until stop().
    virtual void start(ReaderSink& sink) = 0;
    virtual void stop() = 0;
    virtual void applySettings(const ReadSettings& settings) = 0;
    // Called after every change of the device's state a reader panel may show.
    virtual void deviceStateChanged() {}
    // nullptr when the reader has no device authentication.
    virtual DeviceAuthentication* authentication() { return nullptr; }
    // What the reader is still doing that will bring input (a recording
    // playing, a swipe waiting for its end); empty when it is idle.
    virtual std::string busyWith() const { return {}; }

    // The device's own part of Claim, Release and DeviceEnabled, for readers
    // with hardware behind them: an OPOS result code (OPOS_E_NOHARDWARE,
    // OPOS_E_TIMEOUT, ...), 0 on success. A simulated reader always succeeds.
    virtual int32_t claimDevice(int32_t /*timeoutMs*/) { return 0; }
    virtual void releaseDevice() {}
    virtual int32_t enableDevice() { return 0; }
    virtual void disableDevice() {}

    // CheckHealth at an internal (1), external (2) or interactive (3) level,
    // the level already checked and the device claimed and enabled. A reader
    // without hardware passes with the fixed texts.
    virtual HealthReport checkHealth(int32_t level) { return healthySimulated(level); }
};

} // namespace korvane::readers
