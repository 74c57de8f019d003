#include "SimulatedReader.h"

#include "SecureDevice.h"

namespace korvane::opos {

int32_t extendedCodeOf(TrackError error) {
    switch (error) {
    case TrackError::None:
        return 0;
    case TrackError::Start:
        return 201;
    case TrackError::End:
        return 202;
    case TrackError::Parity:
        return 203;
    case TrackError::Lrc:
        return 204;
    }
    return 0;
}

const char* swipeOutcomeText(SwipeOutcome outcome) {
    switch (outcome) {
    case SwipeOutcome::Queued:
        return "card read";
    case SwipeOutcome::NotEnabled:
        return "not read: the device is not enabled";
    case SwipeOutcome::NotAuthenticated:
        return "not read: the reader is not authenticated";
    case SwipeOutcome::NoSuchCard:
        return "no such card in the deck";
    case SwipeOutcome::KeysExhausted:
        return "failed: the reader's DUKPT counter is spent";
    }
    return "";
}

SimulatedReader::SimulatedReader(const ReaderConfig& config, ReaderInput& input,
                                 const SecureDevice* secure)
    : m_config(config), m_input(input), m_secure(secure) {}

std::vector<std::string> SimulatedReader::cardNames() const {
    std::vector<std::string> names;
    for (const auto& c : m_config.deck)
        names.push_back(c.name);
    return names;
}

SwipeOutcome SimulatedReader::swipe(int cardIndex) {
    return badSwipe(TrackErrors{}, cardIndex);
}

SwipeOutcome SimulatedReader::swipe(const std::string& cardName) {
    for (size_t i = 0; i < m_config.deck.size(); ++i) {
        if (m_config.deck[i].name == cardName)
            return swipe(static_cast<int>(i));
    }
    return SwipeOutcome::NoSuchCard;
}

SwipeOutcome SimulatedReader::badSwipe(const TrackErrors& errors, int cardIndex) {
    if (cardIndex < 0 || static_cast<size_t>(cardIndex) >= m_config.deck.size())
        return SwipeOutcome::NoSuchCard;
    return m_input.acceptSwipe(m_config.deck[static_cast<size_t>(cardIndex)], errors);
}

bool SimulatedReader::raiseStatusUpdate(int32_t code) {
    return m_input.acceptStatusUpdate(code);
}

bool SimulatedReader::raiseDirectIO(int32_t eventNumber, int32_t data, const std::string& text) {
    return m_input.acceptDirectIO(eventNumber, data, text);
}

std::string SimulatedReader::currentKsn() const {
    return m_secure ? m_secure->currentKsnHex() : std::string();
}

} // namespace korvane::opos
