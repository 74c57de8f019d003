// Recordings of real readers and card data on disk: every kind's recording
// (wedge, HID plain and secure, serial STX/ETX and esc-read) written by
// default and with full card data kept. The default file holds no account
// number in clear anywhere (tracks, typed text, report and frame bytes); the
// kept one says so in its header; and both replay into the swipes the reader
// decoded as it recorded: the same reads, tracks, lengths and errors, equal
// in clear, masked in shape only.

#include "CardDataMask.h"
#include "CardNumbers.h"
#include "DeviceAddress.h"
#include "DeviceSource.h"
#include "HidKind.h"
#include "ReportBuilder.h"
#include "SerialKind.h"
#include "WedgeKind.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace korvane::readers {
namespace {

using testing::plainReport;
using testing::secureReport;
using testing::SecureSwipe;

// Luhn-valid, and not on the simulated readers' deck.
const std::string kPan = "4012888888881881";
const std::string kTrack1 = "B" + kPan + "^DOE/JANE Q^2912101999999000";
const std::string kTrack2 = kPan + "=2912101999999";
const std::string kTrack3 = "01" + kPan + "=7247241000000000000303";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<RawInput> fromFile(const DeviceKind& kind, const std::string& path) {
    std::string error;
    const std::optional<Recording> recording = kind.recordingFormat().parse(readFile(path), error);
    EXPECT_TRUE(recording) << path << ": " << error;
    return recording ? recording->inputs : std::vector<RawInput>{};
}

// The check character of an ISO track over its sentinels and content.
char lrc(int track, const std::string& content) {
    const int base = track == 0 ? 0x20 : 0x30;
    const int mask = track == 0 ? 0x3F : 0x0F;
    int value = ((track == 0 ? '%' : ';') - base) & mask;
    for (const char c : content + "?")
        value ^= (c - base) & mask;
    return static_cast<char>(base + value);
}

// ---- What each kind's device sends ----

// A US keyboard typing text, each key with its own Shift as readers do.
std::vector<RawInput> typedUs(const std::string& text) {
    static const std::pair<const char*, const char*> rows[] = {
        {"1234567890-=", "!@#$%^&*()_+"}, {"qwertyuiop[]", "QWERTYUIOP{}"},
        {"asdfghjkl;'`", "ASDFGHJKL:\"~"}, {"\\zxcvbnm,./", "|ZXCVBNM<>?"}};
    static const uint16_t firsts[] = {KEY_1, KEY_Q, KEY_A, KEY_BACKSLASH};
    std::vector<RawInput> out;
    int64_t us = 0;
    const auto key = [&](uint16_t code, int value) {
        out.push_back(RawInput{us, EV_MSC, MSC_SCAN, 0x70000 + code, {}});
        out.push_back(RawInput{us, EV_KEY, code, value, {}});
        out.push_back(RawInput{us, EV_SYN, SYN_REPORT, 0, {}});
        us += 2000;
    };
    for (const char c : text) {
        uint16_t code = c == '\n' ? KEY_ENTER : c == ' ' ? KEY_SPACE : 0;
        bool shift = false;
        for (size_t r = 0; r < 4 && code == 0; ++r) {
            for (const bool shifted : {false, true}) {
                const char* row = shifted ? rows[r].second : rows[r].first;
                if (const char* at = std::strchr(row, c); at != nullptr && c != '\0') {
                    // KEY_BACKSLASH stands apart from the Z row.
                    const auto column = static_cast<uint16_t>(at - row);
                    code = r == 3 ? (column == 0 ? KEY_BACKSLASH
                                                 : static_cast<uint16_t>(KEY_Z + column - 1))
                                  : static_cast<uint16_t>(firsts[r] + column);
                    shift = shifted;
                    break;
                }
            }
        }
        EXPECT_NE(code, 0) << "no US key for " << c;
        if (shift)
            key(KEY_LEFTSHIFT, 1);
        key(code, 1);
        key(code, 0);
        if (shift)
            key(KEY_LEFTSHIFT, 0);
    }
    return out;
}

std::vector<RawInput> reports(const std::vector<std::string>& list) {
    std::vector<RawInput> out;
    int64_t us = 0;
    for (const std::string& report : list)
        out.push_back(RawInput{us += 100000, 0, 0, 0, report});
    return out;
}

// The stream cut into chunks of at most size bytes, as a port delivers it.
std::vector<RawInput> chunks(const std::string& stream, size_t size) {
    std::vector<RawInput> out;
    int64_t us = 0;
    for (size_t at = 0; at < stream.size(); at += size)
        out.push_back(RawInput{us += 1000, 0, 0, 0, stream.substr(at, size)});
    return out;
}

std::string stxEtx(const std::string& text, const std::string& after = "\r") {
    return "\x02" + text + after + "\x03";
}

std::string escAnswer(const std::array<std::string, 3>& tracks, char status = '0') {
    std::string text = "\x1bs";
    for (size_t t = 0; t < 3; ++t)
        text += "\x1b" + std::string(1, static_cast<char>(t + 1)) + tracks[t];
    return text + "?\x1c\x1b" + status;
}

// ---- The table ----

struct Writer {
    std::string name;
    const DeviceKind& kind;
    std::map<std::string, std::string> attributes;
    std::vector<RawInput> inputs;
};

const DeviceKind& wedge() {
    static const auto kind = makeWedgeKind();
    return *kind;
}
const DeviceKind& hid() {
    static const auto kind = makeHidKind();
    return *kind;
}
const DeviceKind& serial() {
    static const auto kind = makeSerialKind();
    return *kind;
}

std::vector<Writer> writers() {
    std::vector<Writer> out;
    const std::string swipe = "%" + kTrack1 + "?;" + kTrack2 + "?";
    out.push_back({"wedge typing a card", wedge(), {{"layout", "us"}}, typedUs(swipe + "\n")});
    // Check characters, good on track 1 and wrong on track 2; then a line
    // with a track the reader could not read and one it sent without end.
    out.push_back({"wedge typing LRCs and errors",
                   wedge(),
                   {{"layout", "us"}},
                   typedUs("%" + kTrack1 + "?" + lrc(0, kTrack1) + ";" + kTrack2 + "?" +
                           static_cast<char>(lrc(1, kTrack2) ^ 1) + "\n%E?;" + kTrack2 + "\n")});
    // The project's recordings in their layouts: dead keys, Caps Lock, the
    // keypad, dropped events, a line too long.
    for (const char* file :
         {"us_enter", "de_enter", "fr_enter", "fr_dead_circumflex", "us_capslock",
          "us_capslock_shifted", "us_keypad", "us_pause_ended", "us_error_tracks",
          "us_missing_end_sentinel", "us_missing_start_sentinels", "us_lrc", "us_back_to_back",
          "us_same_instant", "us_syn_dropped", "de_line_too_long"}) {
        const std::string layout(file, 2);
        out.push_back({std::string("wedge recording ") + file, wedge(), {{"layout", layout}},
                       fromFile(wedge(), std::string(KORVANE_WEDGE_RECORDINGS) + "/" + file +
                                             ".evemu")});
    }

    out.push_back({"HID plain reports",
                   hid(),
                   {{"format", "plain-337"}},
                   reports({plainReport({{{"%" + kTrack1 + "?"}, {";" + kTrack2 + "?"},
                                          {";" + kTrack3 + "?"}}}),
                            // A failed track, a track with a character it may
                            // not hold, one without its end sentinel.
                            plainReport({{{"%" + kTrack1 + "?", 1},
                                          {";" + kPan + "=29a?"},
                                          {";" + kTrack3}}}),
                            "\x01" + plainReport({{{"%" + kTrack1 + "?"}, {}, {}}}),
                            "short " + kPan})});
    out.push_back({"HID plain recording", hid(), {{"format", "plain-337"}},
                   fromFile(hid(), std::string(KORVANE_HID_RECORDINGS) + "/plain-swipes.hid")});
    SecureSwipe secure;
    secure.clear = {"%" + kTrack1 + "?", ";" + kTrack2 + "?", ""};
    out.push_back({"HID secure reports", hid(), {{"format", "secure-887"}},
                   reports({secureReport(secure)})});
    out.push_back({"HID secure recording", hid(), {{"format", "secure-887"}},
                   fromFile(hid(), std::string(KORVANE_HID_RECORDINGS) + "/secure-swipes.hid")});

    const std::string goodLrcs = "%" + kTrack1 + "?" + lrc(0, kTrack1) + ";" + kTrack2 + "?" +
                                 lrc(1, kTrack2);
    out.push_back(
        {"serial STX/ETX frames",
         serial(),
         {{"framing", "stx-etx"}},
         chunks("noise " + kPan + stxEtx(goodLrcs) +
                    stxEtx(";" + kTrack2 + "?" + static_cast<char>(lrc(1, kTrack2) ^ 3), "\x80\r\n") +
                    stxEtx("%E?;" + kTrack2) + "\x02;" + kPan + stxEtx(";" + kTrack2 + "?"),
                7)});
    out.push_back({"serial esc-read answers",
                   serial(),
                   {{"framing", "esc-read"}},
                   chunks(escAnswer({"%" + kTrack1 + "?", ";" + kTrack2 + "?", ";" + kTrack3 + "?"}) +
                              escAnswer({"", ";" + kTrack2 + "?", ";" + kTrack3}, '1') + kPan,
                          5)});
    return out;
}

// What a swipe came to, and what the tester would see of it.
struct Read {
    DecodedSwipe swipe;
    // Everything but the tracks' characters and the raw text.
    bool sameShape(const Read& other) const {
        const CardRead& a = swipe.read;
        const CardRead& b = other.swipe.read;
        bool same = a.failed == b.failed && a.tracksRead == b.tracksRead &&
                    a.errors == b.errors && swipe.problem == other.swipe.problem &&
                    swipe.rawText.size() == other.swipe.rawText.size() &&
                    a.sealed.has_value() == b.sealed.has_value();
        for (size_t t = 0; t < a.tracks.size(); ++t)
            same = same && a.tracks[t].size() == b.tracks[t].size();
        if (a.sealed && b.sealed)
            same = same && a.sealed->cipherHex == b.sealed->cipherHex &&
                   a.sealed->ksnHex == b.sealed->ksnHex;
        return same;
    }
    std::string text() const {
        std::string all = swipe.rawText;
        for (const std::string& track : swipe.read.tracks)
            all += " " + track;
        return all;
    }
    std::string tracks() const {
        std::string all;
        for (const std::string& track : swipe.read.tracks)
            all += " " + track;
        return all;
    }
};

std::vector<Read> decode(const Writer& w, const DeviceReaderEntry& entry,
                         const std::vector<RawInput>& inputs) {
    const std::unique_ptr<InputDecoder> decoder = w.kind.makeDecoder(entry);
    std::vector<Read> out;
    const InputDecoder::Emit deliver = [&out](DecodedSwipe s) { out.push_back({std::move(s)}); };
    for (const RawInput& input : inputs)
        decoder->feed(input, deliver);
    if (decoder->pendingTimeoutMs() >= 0)
        decoder->timeout(deliver);
    return out;
}

// Account numbers in clear (CardNumbers.h), a track 3's two-digit format
// code before its account number aside.
QStringList unmaskedAccountNumbers(const std::string& text) {
    QStringList found;
    for (const QString& number : korvane::testing::unmaskedAccountNumbers(
             QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))))
        if (!korvane::testing::unmaskedAccountNumbers(number.mid(2)).isEmpty())
            found << number;
    return found;
}

std::string describe(const std::vector<Read>& reads) {
    std::string text;
    for (const Read& r : reads)
        text += "[" + r.text() + " | " + r.swipe.problem + "]\n";
    return text;
}

TEST(RecordingCardData, MaskedByDefaultKeptWhenAskedAndReplayedAlike) {
    QTemporaryDir dir;
    for (const Writer& w : writers()) {
        for (const bool keep : {false, true}) {
            SCOPED_TRACE(w.name + (keep ? ", full card data kept" : ", by default"));
            ASSERT_FALSE(w.inputs.empty());
            DeviceReaderEntry entry{"Desk", w.kind.name(), "", "replay", w.attributes,
                                    "services.xml", 1, ""};
            std::string error;
            const auto address = DeviceAddress::parse("replay", error);
            ASSERT_TRUE(address) << error;
            ReaderSet set;
            DeviceSource source(entry, *address, w.kind, w.kind.capabilities(entry), nullptr, set);
            const std::string path = dir.filePath(QStringLiteral("r")).toStdString() +
                                     w.kind.recordingFormat().suffix();
            ASSERT_TRUE(source.startRecording(path, error, keep)) << error;
            for (const RawInput& input : w.inputs)
                source.feed(input);
            ASSERT_EQ(source.stopRecording(), "");

            const std::string file = readFile(path);
            const size_t secondLine = file.find('\n') + 1;
            EXPECT_EQ(file.compare(secondLine, std::strlen(control::kClearCardDataHeader),
                                   control::kClearCardDataHeader) == 0,
                      keep)
                << file.substr(0, 200);
            const std::vector<RawInput> written = fromFile(w.kind, path);
            const std::vector<Read> asRead = decode(w, entry, w.inputs);
            const std::vector<Read> replayed = decode(w, entry, written);
            ASSERT_FALSE(asRead.empty());
            ASSERT_EQ(replayed.size(), asRead.size())
                << "as read:\n" << describe(asRead) << "replayed:\n" << describe(replayed);
            for (size_t i = 0; i < asRead.size(); ++i) {
                EXPECT_TRUE(replayed[i].sameShape(asRead[i]))
                    << "swipe " << i << "\nas read:  " << asRead[i].text() << " | "
                    << asRead[i].swipe.problem << "\nreplayed: " << replayed[i].text() << " | "
                    << replayed[i].swipe.problem;
                if (keep) {
                    EXPECT_EQ(replayed[i].text(), asRead[i].text());
                }
            }
            if (keep) {
                // Exactly what the reader sent, at its times from the first.
                ASSERT_EQ(written.size(), w.inputs.size());
                for (size_t i = 0; i < written.size(); ++i) {
                    RawInput sent = w.inputs[i];
                    sent.timeUs -= w.inputs[0].timeUs;
                    EXPECT_EQ(written[i], sent) << "input " << i;
                }
                continue;
            }
            // Everything the file carries: the tracks and typed text of the
            // swipes as replayed, and the bytes of its reports and frames.
            std::string carried;
            for (const Read& r : replayed)
                // A HID reader's raw text is its report in hex: its bytes count.
                carried += (w.kind.name() == "hid" ? std::string() : r.swipe.rawText) +
                           r.tracks() + "\n";
            for (const RawInput& input : written)
                carried += input.bytes + "\n";
            const QStringList numbers = unmaskedAccountNumbers(carried);
            EXPECT_TRUE(numbers.isEmpty()) << numbers.join(QLatin1Char(' ')).toStdString();
            for (const RawInput& input : written)
                EXPECT_NE(input.type, EV_MSC) << "scan codes name the keys";
        }
    }
}

// keepCardData="true" on the reader keeps every recording in clear.
TEST(RecordingCardData, TheReadersSettingKeepsFullCardData) {
    QTemporaryDir dir;
    DeviceReaderEntry entry{"Desk", "serial", "", "replay", {{"framing", "stx-etx"}},
                            "services.xml", 1, ""};
    std::string error;
    ReaderSet set;
    DeviceSource source(entry, *DeviceAddress::parse("replay", error), serial(),
                        serial().capabilities(entry), nullptr, set);
    source.setKeepCardData(true);
    const std::string path = dir.filePath(QStringLiteral("kept.serialrec")).toStdString();
    ASSERT_TRUE(source.startRecording(path, error)) << error;
    source.feed(RawInput{0, 0, 0, 0, stxEtx(";" + kTrack2 + "?")});
    ASSERT_EQ(source.stopRecording(), "");
    const std::string file = readFile(path);
    EXPECT_NE(file.find(std::string("\n") + control::kClearCardDataHeader + "\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(fromFile(serial(), path).at(0).bytes, stxEtx(";" + kTrack2 + "?"));
}

} // namespace
} // namespace korvane::readers
