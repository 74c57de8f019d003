#include "SimulatedSource.h"

#include "OposCodes.h"
#include "SecureDevice.h"

#include <algorithm>

namespace korvane::readers {

using namespace korvane::opos_codes;

SimulatedSource::SimulatedSource(ReaderConfig config, SecureDevice* secure, ReaderSet& set)
    : SetSource(set), m_config(std::move(config)), m_capabilities(m_config), m_secure(secure) {}

SimulatedSource::~SimulatedSource() {
    stop();
}

DeviceAuthentication* SimulatedSource::authentication() {
    return m_secure != nullptr && m_capabilities.capDeviceAuthentication != MSR_DA_NOT_SUPPORTED
               ? this
               : nullptr;
}

std::vector<std::string> SimulatedSource::cardNames() const {
    std::vector<std::string> names;
    for (const auto& c : m_config.deck)
        names.push_back(c.name);
    return names;
}

SwipeOutcome SimulatedSource::swipe(int cardIndex) {
    return badSwipe(TrackErrors{}, cardIndex);
}

SwipeOutcome SimulatedSource::swipe(const std::string& cardName) {
    for (size_t i = 0; i < m_config.deck.size(); ++i) {
        if (m_config.deck[i].name == cardName)
            return swipe(static_cast<int>(i));
    }
    return SwipeOutcome::NoSuchCard;
}

SwipeOutcome SimulatedSource::badSwipe(const TrackErrors& errors, int cardIndex) {
    if (cardIndex < 0 || static_cast<size_t>(cardIndex) >= m_config.deck.size())
        return SwipeOutcome::NoSuchCard;
    if (sink() == nullptr)
        return SwipeOutcome::NotEnabled;
    // A reader that is not listening reads nothing: no counter is spent.
    if (const SwipeOutcome ready = sink()->readiness(); ready != SwipeOutcome::Queued)
        return ready;
    return sink()->cardRead(read(m_config.deck[static_cast<size_t>(cardIndex)], errors));
}

CardRead SimulatedSource::read(const Card& card, const TrackErrors& faults) {
    const ReaderCapabilities& caps = m_capabilities;
    uint32_t readable = 0;
    if (caps.capIso)
        readable |= 0x7;
    if (caps.capJisTwo)
        readable |= 0x8;

    CardRead result;
    result.tracksRead = m_settings.tracks & readable;
    bool anyData = false;
    for (int t = 0; t < kTrackCount; ++t) {
        if ((result.tracksRead & (1u << t)) == 0)
            continue;
        result.errors[static_cast<size_t>(t)] = faults.tracks[static_cast<size_t>(t)];
        anyData = anyData || !card.tracks[static_cast<size_t>(t)].empty();
    }
    // Nothing encoded on any track read: the reader finds no start sentinel.
    if (!anyData) {
        for (int t = 0; t < kTrackCount; ++t) {
            if (result.tracksRead & (1u << t))
                result.errors[static_cast<size_t>(t)] = TrackError::Start;
        }
    }
    const bool anyError = std::any_of(result.errors.begin(), result.errors.end(),
                                      [](TrackError e) { return e != TrackError::None; });
    if (anyError && !m_settings.deliverPartialReads)
        return result;

    const uint32_t good = goodTracks(result);
    if (anyError && good == 0)
        return result; // nothing to hand over, nothing sealed

    const bool encrypting = m_secure != nullptr && m_settings.encryptionAlgorithm != MSR_DE_NONE;
    const bool masking = encrypting && caps.capTrackDataMasking;
    std::array<std::string, kTrackCount> clear;
    for (int t = 0; t < kTrackCount; ++t) {
        const size_t i = static_cast<size_t>(t);
        if ((good & (1u << t)) == 0)
            continue;
        const std::string& content = card.tracks[i];
        result.tracks[i] = masking ? maskTrack(t, content) : content;
        clear[i] = m_config.sealSentinels ? deliverTrack(t, content, true, true)
                                          : deliverTrack(t, content, m_settings.transmitSentinels,
                                                         m_settings.decodeData);
    }
    if (encrypting) {
        auto sealed = m_secure->encryptTracks(clear, m_settings.encryptionAlgorithm);
        if (!sealed) {
            result.failed = true;
            result.tracks = {};
            return result;
        }
        result.sealed = CardRead::Sealed{sealed->ksnHex, sealed->hex, sealed->lengths};
    }
    return result;
}

bool SimulatedSource::raiseStatusUpdate(int32_t code) {
    return sink() != nullptr && sink()->statusUpdate(code);
}

std::string SimulatedSource::statusRefusal(int32_t code) const {
    return sink() ? sink()->statusRefusal(code) : std::string("the device is closed");
}

bool SimulatedSource::raiseDirectIO(int32_t eventNumber, int32_t data, const std::string& text) {
    return sink() != nullptr && sink()->directIO(eventNumber, data, text);
}

std::string SimulatedSource::currentKsn() const {
    return m_secure ? m_secure->currentKsnHex() : std::string();
}

std::optional<std::string> SimulatedSource::newChallenge(int32_t algorithm) {
    return m_secure->newChallenge(algorithm);
}

bool SimulatedSource::hasChallenge() const {
    return m_secure->hasChallenge();
}

bool SimulatedSource::checkResponse(const std::string& responseHex, bool deauthenticate,
                                    int32_t algorithm) {
    return deauthenticate ? m_secure->checkDeauthenticate(responseHex, algorithm)
                          : m_secure->checkAuthenticate(responseHex, algorithm);
}

void SimulatedSource::forgetChallenge() {
    m_secure->forgetChallenge();
}

} // namespace korvane::readers
