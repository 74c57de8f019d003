// One card, one answer: the same card through every kind of reader (the
// simulated one, a keyboard wedge, HID plain and secure, serial STX/ETX and
// esc-read, the real ones fed as their recordings feed them) must reach the
// application as the same events and properties. Each rule is a table over
// the kinds.

#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "HealthCheckDialog.h"
#include "OposTestSupport.h"
#include "ReportBuilder.h"
#include "ScriptedAnswerer.h"

#include <QPushButton>

#include <linux/input-event-codes.h>

#include <cstring>
#include <functional>

namespace korvane::opos::testing {
namespace {

using readers::testing::plainReport;
using readers::testing::secureReport;
using readers::testing::SecureSwipe;

// Tracks between their sentinels.
struct CardText {
    std::string track1, track2, track3;
};

const CardText kTwoTracks{"B4111111111111111^TEST/CARD^3012101123400000000",
                          "4111111111111111=30121011234", ""};
const CardText kThreeTracks{"B4111111111111111^TEST/CARD^3012101123400000000",
                            "4111111111111111=30121011234",
                            "014111111111111111=724724100000000000030300"};

// ---- What each kind's device sends for a card ----

// A US keyboard: the key and whether shift is held, for the characters of tracks.
std::pair<uint16_t, bool> usKey(char c) {
    static const char* const rows[] = {"1234567890-=", "qwertyuiop", "asdfghjkl;", "zxcvbnm,./"};
    static const uint16_t firsts[] = {KEY_1, KEY_Q, KEY_A, KEY_Z};
    const char* const shifted = "!@#$%^&*()_+";
    bool shift = false;
    if (c >= 'A' && c <= 'Z') {
        c = static_cast<char>(c - 'A' + 'a');
        shift = true;
    } else if (c == '?') {
        c = '/';
        shift = true;
    } else if (const char* s = std::strchr(shifted, c); s != nullptr && c != '\0') {
        c = "1234567890-="[s - shifted];
        shift = true;
    }
    for (size_t r = 0; r < 4; ++r) {
        if (const char* at = std::strchr(rows[r], c); at != nullptr && c != '\0')
            return {static_cast<uint16_t>(firsts[r] + (at - rows[r])), shift};
    }
    ADD_FAILURE() << "no key for " << c;
    return {KEY_SPACE, false};
}

std::vector<RawInput> typed(const std::string& text) {
    std::vector<RawInput> out;
    int64_t us = 0;
    auto key = [&](uint16_t code, int value) {
        out.push_back(RawInput{us, EV_KEY, code, value, {}});
        out.push_back(RawInput{us, EV_SYN, SYN_REPORT, 0, {}});
        us += 1000;
    };
    for (const char c : text) {
        const auto [code, shift] = c == '\n' ? std::pair<uint16_t, bool>{KEY_ENTER, false} : usKey(c);
        if (shift)
            key(KEY_LEFTSHIFT, 1);
        key(code, 1);
        key(code, 0);
        if (shift)
            key(KEY_LEFTSHIFT, 0);
    }
    return out;
}

std::string sentinelled(const CardText& card) {
    std::string text = "%" + card.track1 + "?;" + card.track2 + "?";
    if (!card.track3.empty())
        text += ";" + card.track3 + "?";
    return text;
}

std::vector<RawInput> bytes(std::string data) {
    return {RawInput{0, 0, 0, 0, std::move(data)}};
}

std::string escReadAnswer(const std::array<std::string, 3>& tracks) {
    std::string text = "\x1bs";
    for (size_t t = 0; t < 3; ++t)
        text += "\x1b" + std::string(1, static_cast<char>(t + 1)) + tracks[t];
    return text + "?\x1c\x1b" + "0";
}

struct Kind {
    const char* reader; // logical name
    bool secure = false;
    // What the device sends for a card, and for a swipe that found nothing.
    std::function<std::vector<RawInput>(const CardText&)> card;
    std::vector<RawInput> blank;
};

std::string withSentinel(char start, const std::string& track) {
    return track.empty() ? std::string() : start + track + "?";
}

const std::vector<Kind>& realKinds() {
    static const std::vector<Kind> kinds = {
        // A wedge types the sentinels of the tracks it found nothing on (an Enter
        // alone is no swipe).
        {"Wedge", false, [](const CardText& c) { return typed(sentinelled(c) + "\n"); },
         typed("%?;?;?\n")},
        {"HidPlain", false,
         [](const CardText& c) {
             return bytes(plainReport({{{withSentinel('%', c.track1)},
                                        {withSentinel(';', c.track2)},
                                        {withSentinel(';', c.track3)}}}));
         },
         bytes(std::string(hidlayout::kPlainSize, '\0'))},
        {"HidSecure", true,
         [](const CardText& c) {
             SecureSwipe s;
             s.clear = {withSentinel('%', c.track1), withSentinel(';', c.track2),
                        withSentinel(';', c.track3)};
             return bytes(secureReport(s));
         },
         bytes(std::string(hidlayout::kSecureSize, '\0'))},
        {"SerialStx", false,
         [](const CardText& c) { return bytes("\x02" + sentinelled(c) + "\r\x03"); },
         bytes("\x02\r\x03")},
        {"SerialEsc", false,
         [](const CardText& c) {
             return bytes(escReadAnswer({withSentinel('%', c.track1), withSentinel(';', c.track2),
                                         withSentinel(';', c.track3)}));
         },
         bytes(escReadAnswer({"", "", ""}))},
    };
    return kinds;
}

// ---- The session: every kind behind one control object ----

ReaderCatalog everyKindCatalog(bool powerNotify) {
    ReaderCatalog catalog = builtinCatalog();
    // The simulated readers' first card carries all three tracks, the second two.
    for (ReaderConfig& r : catalog.readers) {
        r.deck.insert(r.deck.begin(), {Card{"two tracks", {kTwoTracks.track1, kTwoTracks.track2}},
                                       Card{"three tracks",
                                            {kThreeTracks.track1, kThreeTracks.track2,
                                             kThreeTracks.track3}}});
        r.initialPowerNotify = powerNotify ? 1 : 0;
    }
    const std::string notify = powerNotify ? "1" : "0";
    auto add = [&](const char* name, const char* kind,
                   std::map<std::string, std::string> attributes) {
        attributes["powerNotify"] = notify;
        catalog.devices.push_back(
            {name, kind, "", "replay", std::move(attributes), "services.xml", 1, ""});
    };
    add("Wedge", "wedge", {{"layout", "us"}});
    add("HidPlain", "hid", {{"format", "plain-337"}});
    add("HidSecure", "hid", {{"format", "secure-887"}});
    add("SerialStx", "serial", {{"framing", "stx-etx"}});
    add("SerialEsc", "serial", {{"framing", "esc-read"}});
    return catalog;
}

struct EveryKind {
    explicit EveryKind(bool powerNotify = false)
        : made(createMsrControl(everyKindCatalog(powerNotify), deviceKinds())),
          control(std::move(made.control)), msr(control.get()) {
        useTestLockDirectory();
        control->setEventSink(&sink);
    }
    void ready(const std::string& name) {
        ASSERT_EQ(msr.Open(name), OPOS_SUCCESS) << name;
        ASSERT_EQ(msr.Claim(0), OPOS_SUCCESS);
        msr.SetDeviceEnabled(true);
        ASSERT_EQ(msr.GetResultCode(), OPOS_SUCCESS);
        msr.SetDataEventEnabled(true);
    }
    DeviceSource& device() { return *made.devices->current(); }
    bool waitForEventsOf(size_t count) {
        return QTest::qWaitFor([&] { return sink.events.size() >= count; }, 1000);
    }
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    void feed(const std::vector<RawInput>& inputs) {
        for (const RawInput& raw : inputs)
            device().feed(raw);
    }
    // The first data or error event after from, once delivered; null if none came.
    const RecordedEvent* inputEvent(size_t from = 0) {
        const RecordedEvent* found = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                for (size_t i = from; i < sink.events.size() && !found; ++i)
                    if (sink.events[i].id == dispid::DataEvent ||
                        sink.events[i].id == dispid::ErrorEvent)
                        found = &sink.events[i];
                return found != nullptr;
            },
            1000);
        return found;
    }

    RecordingSink sink;
    MsrControl made;
    std::unique_ptr<control::ControlObject> control;
    control::COPOSMSR1 msr;
};

// Runs a card through a kind: the simulated reader swipes deck card index,
// a real one is fed what its device sends.
void swipe(EveryKind& s, const Kind* kind, int deckIndex, const CardText& card) {
    if (kind == nullptr)
        s.made.simulated->current()->swipe(deckIndex);
    else
        s.feed(kind->card(card));
}

struct Row {
    std::string reader;
    const Kind* kind; // null: the simulated reader
};

std::vector<Row> plainRows() {
    std::vector<Row> rows{{"SimMSR", nullptr}};
    for (const Kind& k : realKinds())
        if (!k.secure)
            rows.push_back({k.reader, &k});
    return rows;
}

std::vector<Row> allRows() {
    std::vector<Row> rows{{"SimMSR", nullptr}, {"SimSecureTDES", nullptr}};
    for (const Kind& k : realKinds())
        rows.push_back({k.reader, &k});
    return rows;
}

TEST(EveryKind, TheSameCardGivesTheSameData) {
    for (const Row& row : plainRows()) {
        SCOPED_TRACE(row.reader);
        EveryKind s;
        s.ready(row.reader);
        swipe(s, row.kind, 1, kThreeTracks);
        const RecordedEvent* event = s.inputEvent();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->id, dispid::DataEvent);
        EXPECT_EQ(s.msr.GetTrack1Data(), kThreeTracks.track1);
        EXPECT_EQ(s.msr.GetTrack2Data(), kThreeTracks.track2);
        EXPECT_EQ(s.msr.GetTrack3Data(), kThreeTracks.track3);
        EXPECT_EQ(s.msr.GetAccountNumber(), "4111111111111111");
    }
}

TEST(EveryKind, ANothingFoundReadIsAnInputErrorAndDoesNotAutoDisable) {
    struct Case {
        const char* what;
        int32_t tracksToRead;
        int32_t errorReportingType;
        bool blank; // the device's blank swipe; else the two-track card
        int32_t extended;
    };
    const Case cases[] = {
        {"track 3 asked for, card without it", MSR_TR_3, MSR_ERT_CARD, false, 201},
        {"same, per track", MSR_TR_3, MSR_ERT_TRACK, false, 201 << 16},
        {"a blank swipe", MSR_TR_1 | MSR_TR_2 | MSR_TR_3, MSR_ERT_CARD, true, 201},
        {"a blank swipe, per track", MSR_TR_1 | MSR_TR_2 | MSR_TR_3, MSR_ERT_TRACK, true,
         201 | 201 << 8 | 201 << 16},
    };
    for (const Case& c : cases) {
        for (const Row& row : allRows()) {
            if (c.blank && row.kind == nullptr)
                continue; // the simulated reader's blank swipe is bad-swipe, tested elsewhere
            SCOPED_TRACE(row.reader + ": " + c.what);
            EveryKind s;
            s.ready(row.reader);
            s.msr.SetTracksToRead(c.tracksToRead);
            s.msr.SetErrorReportingType(c.errorReportingType);
            s.msr.SetAutoDisable(true);
            if (c.blank)
                s.feed(row.kind->blank);
            else
                swipe(s, row.kind, 0, kTwoTracks);
            const RecordedEvent* event = s.inputEvent();
            ASSERT_NE(event, nullptr);
            EXPECT_EQ(event->id, dispid::ErrorEvent);
            ASSERT_GE(event->longs.size(), 3u);
            EXPECT_EQ(event->longs[0], OPOS_E_EXTENDED);
            EXPECT_EQ(event->longs[1], c.extended);
            EXPECT_EQ(event->longs[2], OPOS_EL_INPUT);
            EXPECT_TRUE(s.msr.GetDeviceEnabled()) << "AutoDisable is for data only";
            EXPECT_EQ(s.msr.GetDataCount(), 0);
        }
    }
}

TEST(EveryKind, MaskingReadersMaskTheAccountNumberOnEveryTrack) {
    for (const char* reader : {"SimSecureTDES", "HidSecure"}) {
        SCOPED_TRACE(reader);
        EveryKind s;
        s.ready(reader);
        const Kind* kind = std::string(reader) == "HidSecure" ? &realKinds()[2] : nullptr;
        swipe(s, kind, 1, kThreeTracks);
        const RecordedEvent* event = s.inputEvent();
        ASSERT_NE(event, nullptr);
        ASSERT_EQ(event->id, dispid::DataEvent);
        EXPECT_EQ(s.msr.GetTrack1Data(), "B411111******1111^TEST/CARD^3012101************");
        EXPECT_EQ(s.msr.GetTrack2Data(), "4111110000001111=30121010000");
        EXPECT_EQ(s.msr.GetTrack3Data(), "014111110000001111=724724100000000000030300");
        EXPECT_GT(s.msr.GetTrack3EncryptedDataLength(), 0) << "the clear track is sealed";
    }
}

TEST(EveryKind, RealReadersDescribeThemselves) {
    struct Case {
        const char* reader;
        const char* service;
        const char* physicalEnd;
    };
    const Case cases[] = {
        {"SimMSR", "TestKorvane simulated MSR service object", ""},
        {"Wedge", "TestKorvane wedge MSR service object, device replay",
         " [wedge reader fed by recordings]"},
        {"HidPlain", "TestKorvane hid MSR service object, device replay",
         " [hid reader fed by recordings]"},
        {"SerialEsc", "TestKorvane serial MSR service object, device replay",
         " [serial reader fed by recordings]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reader);
        EveryKind s;
        ASSERT_EQ(s.msr.Open(c.reader), OPOS_SUCCESS);
        EXPECT_EQ(s.msr.GetDeviceServiceDescription(), c.service);
        const std::string physical = s.msr.GetPhysicalDeviceDescription();
        EXPECT_FALSE(physical.empty());
        EXPECT_TRUE(physical.ends_with(c.physicalEnd)) << physical;
    }
}

TEST(EveryKind, CheckHealthSaysWhatItFoundAndFailsForAnUnpluggedReader) {
    for (const Row& row : allRows()) {
        SCOPED_TRACE(row.reader);
        EveryKind s;
        s.ready(row.reader);
        for (const int32_t level : {OPOS_CH_INTERNAL, OPOS_CH_EXTERNAL}) {
            EXPECT_EQ(s.msr.CheckHealth(level), OPOS_SUCCESS);
            const std::string text = s.msr.GetCheckHealthText();
            EXPECT_NE(text.find(level == OPOS_CH_INTERNAL ? "Internal HCheck: Successful"
                                                          : "External HCheck: Successful"),
                      std::string::npos)
                << text;
            if (row.kind != nullptr) {
                EXPECT_NE(text.find("reader fed by recordings, present"), std::string::npos)
                    << text;
            }
        }
        if (row.kind == nullptr)
            continue;
        ASSERT_TRUE(s.device().unplug());
        for (const int32_t level : {OPOS_CH_INTERNAL, OPOS_CH_EXTERNAL}) {
            EXPECT_EQ(s.msr.CheckHealth(level), OPOS_E_OFFLINE);
            EXPECT_NE(s.msr.GetCheckHealthText().find("Failed: the "), std::string::npos);
            EXPECT_NE(s.msr.GetCheckHealthText().find("is unplugged"), std::string::npos);
        }
        ASSERT_TRUE(s.device().plug());
        EXPECT_EQ(s.msr.CheckHealth(OPOS_CH_INTERNAL), OPOS_SUCCESS);
    }
}

TEST(EveryKind, AReplayedReaderUnpluggedAndPluggedReportsPowerAsHardwareDoes) {
    for (const Kind& kind : realKinds()) {
        SCOPED_TRACE(kind.reader);
        EveryKind s(/*powerNotify=*/true);
        s.ready(kind.reader);
        ASSERT_TRUE(s.waitForEventsOf(1));
        EXPECT_EQ(s.sink.events[0].longs.at(0), OPOS_SUE_POWER_ONLINE);

        ASSERT_TRUE(s.device().unplug());
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.sink.events.size() >= 2; }, 1000));
        EXPECT_EQ(s.sink.events[1].id, dispid::StatusUpdateEvent);
        EXPECT_EQ(s.sink.events[1].longs.at(0), OPOS_SUE_POWER_OFF_OFFLINE);
        EXPECT_EQ(s.msr.GetPowerState(), OPOS_PS_OFF_OFFLINE);
        EXPECT_TRUE(s.msr.GetDeviceEnabled()) << "the host's settings outlive the cable";
        s.feed(kind.card(kTwoTracks));
        s.settle();
        EXPECT_EQ(s.sink.events.size(), 2u) << "nothing comes down a cable that is out";

        ASSERT_TRUE(s.device().plug());
        ASSERT_TRUE(QTest::qWaitFor([&] { return s.sink.events.size() >= 3; }, 1000));
        EXPECT_EQ(s.sink.events[2].longs.at(0), OPOS_SUE_POWER_ONLINE);
        EXPECT_EQ(s.msr.GetPowerState(), OPOS_PS_ONLINE);
        s.feed(kind.card(kTwoTracks));
        const RecordedEvent* event = s.inputEvent(3);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->id, dispid::DataEvent) << "read again after the plug";

        // Unplugged while released, it cannot be enabled: there is no hardware.
        EXPECT_EQ(s.msr.Release(), OPOS_SUCCESS);
        ASSERT_TRUE(s.device().unplug());
        ASSERT_EQ(s.msr.Claim(0), OPOS_SUCCESS);
        s.msr.SetDeviceEnabled(true);
        EXPECT_EQ(s.msr.GetResultCode(), OPOS_E_NOHARDWARE);
    }
}

TEST(EveryKind, InteractiveCheckHealthTakesOneSwipeWithinItsTime) {
    for (const Kind& kind : realKinds()) {
        SCOPED_TRACE(kind.reader);
        EveryKind s;
        installInteractiveHealthCheck(*s.made.devices, 1);
        s.ready(kind.reader);
        korvane::testing::ScriptedAnswerer answerer;

        // The swipe goes to the check, not to the application.
        answerer.onNextDialog([&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), kHealthCheckDialogTitle);
            s.feed(kind.card(kTwoTracks));
        });
        EXPECT_EQ(s.msr.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_SUCCESS);
        const std::string text = s.msr.GetCheckHealthText();
        EXPECT_TRUE(text.starts_with("Interactive HCheck: Successful: ")) << text;
        EXPECT_TRUE(text.ends_with("; card read: track 1 47 characters, track 2 28 characters"))
            << text;
        s.settle();
        EXPECT_EQ(s.msr.GetDataCount(), 0);
        for (const RecordedEvent& e : s.sink.events)
            EXPECT_EQ(e.id, dispid::StatusUpdateEvent);

        // After the check, swipes are the application's again.
        s.feed(kind.card(kTwoTracks));
        const RecordedEvent* event = s.inputEvent();
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(event->id, dispid::DataEvent);
        if (&kind != &realKinds().front())
            continue; // how the dialog ends otherwise is the same for every kind

        // Nobody swipes: the check fails at its time limit.
        answerer.onNextDialog([](QDialog& dialog) {
            bool finished = false;
            QObject::connect(&dialog, &QDialog::finished, [&finished] { finished = true; });
            EXPECT_TRUE(QTest::qWaitFor([&] { return finished; }, 3000));
        });
        EXPECT_EQ(s.msr.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_E_TIMEOUT);
        EXPECT_EQ(s.msr.GetCheckHealthText(),
                  "Interactive HCheck: Failed: no card was swiped within 1 s");

        answerer.onNextDialog([](QDialog& dialog) {
            dialog.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
        });
        EXPECT_EQ(s.msr.CheckHealth(OPOS_CH_INTERACTIVE), OPOS_E_FAILURE);
        EXPECT_EQ(s.msr.GetCheckHealthText(), "Interactive HCheck: Failed: cancelled by the tester");
    }
}

} // namespace
} // namespace korvane::opos::testing
