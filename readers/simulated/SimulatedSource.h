#pragma once
// One open simulated reader: the reader's "firmware". It reads the cards of its
// deck as a real reader reads a stripe (per-track errors, nothing found on a
// blank card), masks and seals the tracks under DUKPT when it is a secure
// reader, answers the authentication handshake, and raises status-update and
// DirectIO events. The virtual reader window and scripts swipe through it.

#include "ReaderConfig.h"
#include "ReaderSet.h"

#include <string>
#include <vector>

namespace korvane::readers {

class SecureDevice;

struct TrackErrors {
    std::array<TrackError, kTrackCount> tracks{}; // tracks 1 to 4
};

class SimulatedSource : public SetSource, private DeviceAuthentication {
public:
    // secure: the reader's key state (outlives this source), nullptr for a
    // plain reader. set is told when the service starts and stops this
    // source, and of every change a panel may show.
    SimulatedSource(ReaderConfig config, SecureDevice* secure, ReaderSet& set);
    ~SimulatedSource() override;

    // ReaderSource
    const ReaderCapabilities& capabilities() const override { return m_capabilities; }
    void applySettings(const ReadSettings& settings) override { m_settings = settings; }
    DeviceAuthentication* authentication() override;

    // The tester's side.
    const std::string& name() const { return m_config.name; }
    bool isSecure() const { return m_secure != nullptr; }
    std::vector<std::string> cardNames() const;
    const std::vector<Card>& deck() const { return m_config.deck; }

    SwipeOutcome swipe(int cardIndex);
    SwipeOutcome swipe(const std::string& cardName);
    SwipeOutcome badSwipe(const TrackErrors& errors, int cardIndex = 0);
    bool raiseStatusUpdate(int32_t code);
    // Why raiseStatusUpdate(code) would raise nothing now; empty when it would.
    std::string statusRefusal(int32_t code) const;
    bool raiseDirectIO(int32_t eventNumber, int32_t data, const std::string& text);

    // The KSN of the latest transaction (20 hex digits; the configured initial
    // KSN before the first); empty for a plain reader.
    std::string currentKsn() const;

    // What the reader makes of one swipe of this card with these faults.
    CardRead read(const Card& card, const TrackErrors& faults);

private:
    // DeviceAuthentication
    std::optional<std::string> newChallenge(int32_t algorithm) override;
    bool hasChallenge() const override;
    bool checkResponse(const std::string& responseHex, bool deauthenticate,
                       int32_t algorithm) override;
    void forgetChallenge() override;

    ReaderConfig m_config;
    ReaderCapabilities m_capabilities;
    SecureDevice* m_secure;
    ReadSettings m_settings;
};

} // namespace korvane::readers
