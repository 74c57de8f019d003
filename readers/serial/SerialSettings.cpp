#include "SerialSettings.h"

#include <charconv>

namespace korvane::readers {

namespace {

template <typename T> struct Choice {
    const char* text;
    T value;
};

template <typename T, size_t N>
bool choose(const std::string& text, const Choice<T> (&choices)[N], T& into) {
    for (const Choice<T>& c : choices) {
        if (text == c.text) {
            into = c.value;
            return true;
        }
    }
    return false;
}

template <typename T, size_t N> std::string choiceList(const Choice<T> (&choices)[N]) {
    std::string list;
    for (size_t i = 0; i < N; ++i)
        list += std::string(i == 0 ? "" : i + 1 == N ? " or " : ", ") + choices[i].text;
    return list;
}

constexpr Choice<SerialFraming> kFramings[] = {{"stx-etx", SerialFraming::StxEtx},
                                               {"esc-read", SerialFraming::EscRead}};
constexpr Choice<SerialParity> kParities[] = {{"none", SerialParity::None},
                                              {"even", SerialParity::Even},
                                              {"odd", SerialParity::Odd},
                                              {"space", SerialParity::Space},
                                              {"mark", SerialParity::Mark}};
constexpr Choice<SerialStopBits> kStopBits[] = {
    {"1", SerialStopBits::One}, {"1.5", SerialStopBits::OneAndHalf}, {"2", SerialStopBits::Two}};
constexpr Choice<SerialFlow> kFlows[] = {{"none", SerialFlow::None},
                                         {"hardware", SerialFlow::Hardware},
                                         {"software", SerialFlow::Software}};

// Rates from 50 baud to 4 Mbaud: what serial adapters offer.
constexpr int kMinBaud = 50;
constexpr int kMaxBaud = 4000000;

std::optional<int> parseInt(const std::string& text, int min, int max) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < min || value > max)
        return std::nullopt;
    return value;
}

std::string quoted(const std::string& text) {
    // Bounded, so a huge attribute value does not make a huge message.
    constexpr size_t kShown = 40;
    return "\"" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "\"";
}

} // namespace

const char* framingName(SerialFraming framing) {
    return framing == SerialFraming::EscRead ? "esc-read" : "stx-etx";
}

std::optional<SerialSettings>
SerialSettings::parse(const std::map<std::string, std::string>& attributes,
                      std::vector<std::string>& problems) {
    SerialSettings settings;
    const size_t before = problems.size();
    bool haveFraming = false;
    for (const auto& [key, value] : attributes) {
        if (key == "framing") {
            haveFraming = true;
            if (!choose(value, kFramings, settings.framing))
                problems.push_back("framing must be " + choiceList(kFramings) + ", not " +
                                   quoted(value));
        } else if (key == "baud") {
            if (const auto baud = parseInt(value, kMinBaud, kMaxBaud))
                settings.baud = *baud;
            else
                problems.push_back("baud must be a whole number from 50 to 4000000, not " +
                                   quoted(value));
        } else if (key == "parity") {
            if (!choose(value, kParities, settings.parity))
                problems.push_back("parity must be " + choiceList(kParities) + ", not " +
                                   quoted(value));
        } else if (key == "dataBits") {
            if (const auto bits = parseInt(value, 5, 8))
                settings.dataBits = *bits;
            else
                problems.push_back("dataBits must be 5, 6, 7 or 8, not " + quoted(value));
        } else if (key == "stopBits") {
            if (!choose(value, kStopBits, settings.stopBits))
                problems.push_back("stopBits must be " + choiceList(kStopBits) + ", not " +
                                   quoted(value));
        } else if (key == "flow") {
            if (!choose(value, kFlows, settings.flow))
                problems.push_back("flow must be " + choiceList(kFlows) + ", not " + quoted(value));
        } else {
            problems.push_back("unknown attribute " + quoted(key) +
                               " (a serial reader takes framing, baud, parity, dataBits, stopBits, "
                               "flow and powerNotify)");
        }
    }
    if (!haveFraming)
        problems.push_back("framing is missing: framing=\"stx-etx\" for a reader that sends each "
                           "swipe by itself, framing=\"esc-read\" for one that is sent ESC r");
    if (problems.size() != before)
        return std::nullopt;
    return settings;
}

std::string SerialSettings::lineText() const {
    static constexpr char kParityLetters[] = {'N', 'E', 'O', 'S', 'M'};
    std::string text = std::to_string(baud) + " " + std::to_string(dataBits) +
                       kParityLetters[static_cast<int>(parity)];
    text += stopBits == SerialStopBits::One ? "1" : stopBits == SerialStopBits::Two ? "2" : "1.5";
    if (flow == SerialFlow::Hardware)
        text += " hardware";
    else if (flow == SerialFlow::Software)
        text += " software";
    return text;
}

} // namespace korvane::readers
