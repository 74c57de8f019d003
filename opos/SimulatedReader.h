#pragma once
// The tester's side of a simulated reader: swipe a card of the deck, make a
// bad swipe, raise status-update and DirectIO events. Exists while the reader
// is open; the virtual reader window and scripts use it, never the console.

#include "ReaderConfig.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::opos {

class SecureDevice;

enum class TrackError { None, Start, End, Parity, Lrc };

struct TrackErrors {
    std::array<TrackError, 4> tracks{}; // tracks 1 to 4
};

// The OPOS extended code of a track error (201 to 204), 0 for none.
int32_t extendedCodeOf(TrackError error);

enum class SwipeOutcome {
    Queued,           // data or an error event was queued
    NotEnabled,       // the device is not enabled: the card was not read
    NotAuthenticated, // the reader requires authentication first
    NoSuchCard,
    KeysExhausted, // the DUKPT counter is spent: the reader reported a failure
};

const char* swipeOutcomeText(SwipeOutcome outcome);

// What a reader hands to its control object.
class ReaderInput {
public:
    virtual ~ReaderInput() = default;
    virtual SwipeOutcome acceptSwipe(const Card& card, const TrackErrors& errors) = 0;
    // False when the device is not enabled.
    virtual bool acceptStatusUpdate(int32_t code) = 0;
    virtual bool acceptDirectIO(int32_t eventNumber, int32_t data, const std::string& text) = 0;
    virtual std::string deviceStateText() const = 0;
};

class SimulatedReader {
public:
    SimulatedReader(const ReaderConfig& config, ReaderInput& input, const SecureDevice* secure);

    const std::string& name() const { return m_config.name; }
    bool isSecure() const { return m_secure != nullptr; }
    std::vector<std::string> cardNames() const;
    const std::vector<Card>& deck() const { return m_config.deck; }

    SwipeOutcome swipe(int cardIndex);
    SwipeOutcome swipe(const std::string& cardName);
    SwipeOutcome badSwipe(const TrackErrors& errors, int cardIndex = 0);
    bool raiseStatusUpdate(int32_t code);
    bool raiseDirectIO(int32_t eventNumber, int32_t data, const std::string& text);

    // The KSN of the latest transaction (20 hex digits; the configured initial
    // KSN before the first); empty for a plain reader.
    std::string currentKsn() const;
    std::string stateText() const { return m_input.deviceStateText(); }

private:
    const ReaderConfig& m_config;
    ReaderInput& m_input;
    const SecureDevice* m_secure;
};

} // namespace korvane::opos
