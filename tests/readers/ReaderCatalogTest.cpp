// Built-in readers, the services file and card decks: what is added or
// overridden, and that a bad file is named with its line and changes nothing.

#include "ReaderCatalog.h"
#include "COPOSMSR1.h"
#include "CardDeck.h"
#include "ControlFactory.h"
#include "DeviceReaders.h"
#include "OposCodes.h"
#include "TrackFormat.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

namespace korvane::readers {
namespace {

class ReaderCatalogTest : public ::testing::Test {
protected:
    std::string write(const QString& name, const QByteArray& text) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path.toStdString();
    }
    ReaderCatalog builtins() {
        ReaderCatalog c;
        c.readers = builtinReaders();
        return c;
    }
    QTemporaryDir m_dir;
};

TEST_F(ReaderCatalogTest, BuiltInReadersAndDeck) {
    const ReaderCatalog c = builtins();
    ASSERT_NE(c.find("SimMSR"), nullptr);
    ASSERT_NE(c.find("SimSecureTDES"), nullptr);
    ASSERT_NE(c.find("SimSecureAES"), nullptr);
    EXPECT_FALSE(c.find("SimMSR")->isSecure());
    EXPECT_EQ(c.find("SimSecureTDES")->capDataEncryption & 0x2, 0x2);
    EXPECT_EQ(c.find("SimSecureAES")->capDataEncryption & 0x4, 0x4);
    EXPECT_EQ(c.find("SimSecureAES")->bdkHex, "7B21E94C05DA3F86C2907A1D4E6B5F38");
    EXPECT_EQ(c.find("SimSecureAES")->initialKsnHex, "629949012C0000000000");
    const Card& first = c.find("SimMSR")->deck.at(0);
    EXPECT_EQ(first.tracks[0], "B4111111111111111^TEST/CARD^3012101123400000000");
    EXPECT_EQ(first.tracks[1], "4111111111111111=30121011234");
    EXPECT_EQ(first.tracks[2], "");
    EXPECT_EQ(first.tracks[3], "");
    for (const Card& card : builtinDeck()) {
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(checkTrackContent(t, card.tracks[static_cast<size_t>(t)]), "") << card.name;
    }
}

TEST_F(ReaderCatalogTest, ServicesFileAddsAndOverridesReaders) {
    write("deck.xml", R"(<Deck>
  <Card name="Only card" track1="%B4111111111111111^DECK/ONE^3012101?" track2="4111111111111111=3012101"/>
</Deck>)");
    const std::string path = write("services.xml", R"(<Services controlVersion="1012000">
  <Reader name="SimMSR" capTransmitSentinels="false"/>
  <Reader name="LabAES" base="SimSecureAES" controlVersion="1009000" capDeviceAuthentication="2"
          ksn="FFFF9876543210E00000" deck="deck.xml"/>
</Services>)");
    ReaderCatalog c = builtins();
    applyServicesFile(c, path, true);
    EXPECT_TRUE(c.messages.empty()) << c.messages.front();
    EXPECT_EQ(c.controlVersion, 1012000);
    EXPECT_FALSE(c.find("SimMSR")->capTransmitSentinels);
    const ReaderConfig* lab = c.find("LabAES");
    ASSERT_NE(lab, nullptr);
    EXPECT_EQ(lab->controlVersion, 1009000);
    EXPECT_EQ(lab->capDeviceAuthentication, 2);
    EXPECT_EQ(lab->capDataEncryption, 7) << "copied from the base";
    EXPECT_EQ(lab->initialKsnHex, "FFFF9876543210E00000");
    ASSERT_EQ(lab->deck.size(), 1u);
    EXPECT_EQ(lab->deck[0].tracks[0], "B4111111111111111^DECK/ONE^3012101");
    EXPECT_EQ(c.find("SimSecureAES")->capDeviceAuthentication, 1) << "the base is untouched";
}

struct BadFile {
    const char* name;
    const char* text;
    const char* expected; // part of the message
};

TEST_F(ReaderCatalogTest, MalformedFilesAreNamedWithTheLineAndChangeNothing) {
    const BadFile cases[] = {
        {"not xml", "<Services>\n<Reader name=\"A\">\n</Services>", ".xml:"},
        {"unknown attribute", "<Services>\n\n<Reader name=\"A\" capIOS=\"1\"/></Services>",
         ":3: reader \"A\": unknown attribute \"capIOS\""},
        {"bad number", "<Services>\n<Reader name=\"A\" capPowerReporting=\"7\"/></Services>",
         ":2: reader \"A\": capPowerReporting must be a number from 0 to 2"},
        {"bad key", "<Services><Reader name=\"A\" base=\"SimSecureAES\" bdk=\"12\"/></Services>",
         "bdk must be 32 hex digits"},
        {"blank in name", "<Services><Reader name=\"My reader\"/></Services>",
         "must not contain blanks"},
        {"unknown base", "<Services><Reader name=\"A\" base=\"Nope\"/></Services>",
         "unknown base reader \"Nope\""},
        {"algorithm without capability",
         "<Services><Reader name=\"A\" dataEncryptionAlgorithm=\"3\"/></Services>",
         "not among the capDataEncryption bits"},
        {"missing deck", "<Services><Reader name=\"A\" deck=\"nowhere.xml\"/></Services>",
         "nowhere.xml:0: cannot open the card deck"},
        {"wrong root", "<Readers/>", "the root element must be <Services>"},
        {"deck is a folder", "<Services><Reader name=\"A\" deck=\".\"/></Services>",
         "cannot read the card deck: not a file"},
        {"ends inside a character", "<Services><Reader name=\"A\" description=\"\xC3",
         "not a valid services file"},
        {"a name twice", "<Services>\n<Reader name=\"A\"/>\n<Reader name=\"a\"/></Services>",
         "bad.xml:3: reader \"a\": the name \"A\" is already used at "},
        {"a real and a simulated reader of one name",
         "<Services>\n<Reader name=\"A\" kind=\"hid\" device=\"replay\"/>\n\n"
         "<Reader name=\"a\"/></Services>",
         "bad.xml:2 (names compare without case)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write("bad.xml", c.text);
        ReaderCatalog catalog = builtins();
        applyServicesFile(catalog, path, true);
        EXPECT_EQ(catalog.readers.size(), 3u);
        EXPECT_EQ(catalog.find("A"), nullptr);
        ASSERT_FALSE(catalog.messages.empty());
        std::string all;
        for (const auto& m : catalog.messages)
            all += m + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
        EXPECT_NE(all.find("bad.xml"), std::string::npos) << all;
    }
}

// A reader with a kind is a real reader: its kind checks everything but its
// name, and one problem keeps the whole file out, simulated readers included.
TEST_F(ReaderCatalogTest, RealReadersAreCheckedByTheirKind) {
    const QByteArray text = "<Services>\n"
                            "<Reader name=\"Extra\" base=\"SimMSR\"/>\n"
                            "<Reader name=\"Front\" kind=\"wedge\" device=\"usb:1234:abcd\"\n"
                            "        layout=\"de(nodeadkeys)\" description=\"Desk reader\"/>\n"
                            "</Services>";
    const std::string path = write("real.xml", text);
    std::vector<std::string> seen;
    const DeviceEntryCheck accept = [&](const DeviceReaderEntry& e) {
        seen.push_back(e.name);
        return std::vector<std::string>{};
    };
    ReaderCatalog good = builtins();
    applyServicesFile(good, path, true, accept);
    EXPECT_TRUE(good.messages.empty());
    EXPECT_NE(good.find("Extra"), nullptr);
    ASSERT_EQ(good.devices.size(), 1u);
    const DeviceReaderEntry& front = good.devices[0];
    EXPECT_EQ(front.kind, "wedge");
    EXPECT_EQ(front.device, "usb:1234:abcd");
    EXPECT_EQ(front.description, "Desk reader");
    EXPECT_EQ(front.attributes, (std::map<std::string, std::string>{{"layout", "de(nodeadkeys)"}}));
    EXPECT_EQ(front.line, 3);
    EXPECT_EQ(good.find("Front"), nullptr) << "not a simulated reader";
    EXPECT_EQ(seen, std::vector<std::string>{"Front"});

    ReaderCatalog bad = builtins();
    applyServicesFile(bad, path, true, [](const DeviceReaderEntry&) {
        return std::vector<std::string>{"unknown layout \"xx\""};
    });
    ASSERT_FALSE(bad.messages.empty());
    EXPECT_NE(bad.messages[0].find("real.xml:3: reader \"Front\": unknown layout \"xx\""),
              std::string::npos)
        << bad.messages[0];
    EXPECT_EQ(bad.find("Extra"), nullptr);
    EXPECT_TRUE(bad.devices.empty());
}

// The real kinds' own checks, as a tester meets them: each named with the file
// and line, and the file not applied.
TEST_F(ReaderCatalogTest, RealReaderMistakesAreNamed) {
    const DeviceKinds kinds = opos::deviceKinds();
    const DeviceEntryCheck check = [&kinds](const DeviceReaderEntry& e) {
        return checkDeviceEntry(e, kinds);
    };
    const BadFile cases[] = {
        {"unknown kind",
         "<Services>\n<Reader name=\"A\" kind=\"usb\" device=\"replay\"/></Services>",
         ":2: reader \"A\": unknown kind \"usb\""},
        {"unknown layout",
         "<Services><Reader name=\"A\" kind=\"wedge\" device=\"replay\" layout=\"xx\"/></Services>",
         "layout"},
        {"bad device",
         "<Services><Reader name=\"A\" kind=\"wedge\" device=\"usb:12345:1\"/></Services>",
         "device must be a device path, usb:VVVV:PPPP"},
        {"no device", "<Services><Reader name=\"A\" kind=\"hid\"/></Services>", "needs device="},
        {"unknown attribute",
         "<Services><Reader name=\"A\" kind=\"hid\" device=\"replay\" baud=\"9600\"/></Services>",
         "baud"},
        {"bad format",
         "<Services><Reader name=\"A\" kind=\"hid\" device=\"replay\" format=\"x\"/></Services>",
         "format"},
        {"no framing",
         "<Services><Reader name=\"A\" kind=\"serial\" device=\"/dev/ttyS0\"/></Services>",
         "framing"},
        {"bad keepCardData",
         "<Services>\n\n<Reader name=\"A\" kind=\"hid\" device=\"replay\" keepCardData=\"yes\"/>"
         "</Services>",
         ":3: reader \"A\": keepCardData must be true or false, not \"yes\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReaderCatalog catalog = builtins();
        applyServicesFile(catalog, write("real.xml", c.text), true, check);
        EXPECT_TRUE(catalog.devices.empty());
        std::string all;
        for (const auto& m : catalog.messages)
            all += m + "\n";
        EXPECT_NE(all.find(c.expected), std::string::npos) << all;
        EXPECT_NE(all.find("real.xml:"), std::string::npos) << all;
        EXPECT_NE(all.find("was not applied"), std::string::npos) << all;
    }
    ReaderCatalog good = builtins();
    applyServicesFile(good,
                      write("good.xml", "<Services><Reader name=\"A\" kind=\"wedge\" "
                                        "device=\"usb:1234:ABCD:x1\" layout=\"de(nodeadkeys)\" "
                                        "gapMs=\"100\" powerNotify=\"1\"/><Reader name=\"B\" "
                                        "kind=\"serial\" device=\"replay\" framing=\"esc-read\" "
                                        "keepCardData=\"true\"/></Services>"),
                      true, check);
    EXPECT_TRUE(good.messages.empty()) << good.messages.front();
    EXPECT_EQ(good.devices.size(), 2u);
}

// What every reader takes is read one way, simulated or real: the same
// values pass, the same are refused with the same words, named with the file
// and line. Numbers are decimal (no 0x, no octal).
TEST_F(ReaderCatalogTest, CommonAttributesReadAlikeForEveryReader) {
    const DeviceKinds kinds = opos::deviceKinds();
    const DeviceEntryCheck check = [&kinds](const DeviceReaderEntry& e) {
        return checkDeviceEntry(e, kinds);
    };
    const struct {
        const char* value;
        int32_t powerNotify; // -1: refused
    } cases[] = {
        {"0", 0}, {"1", 1}, {"0x1", -1}, {"yes", -1}, {"2", -1}, {"-1", -1}, {"", -1}, {" 1", -1},
    };
    const char* const readers[] = {
        R"(<Reader name="A" base="SimMSR" powerNotify="%1"/>)",
        R"(<Reader name="A" kind="wedge" device="replay" powerNotify="%1"/>)",
        R"(<Reader name="A" kind="hid" device="replay" powerNotify="%1"/>)",
        R"(<Reader name="A" kind="serial" device="replay" framing="stx-etx" powerNotify="%1"/>)",
    };
    for (const char* reader : readers) {
        for (const auto& c : cases) {
            const QString element = QString::fromLatin1(reader).arg(QLatin1String(c.value));
            SCOPED_TRACE(element.toStdString());
            ReaderCatalog catalog = builtins();
            applyServicesFile(catalog,
                              write("common.xml", "<Services>\n" + element.toUtf8() +
                                                      "\n</Services>"),
                              true, check);
            if (c.powerNotify < 0) {
                ASSERT_FALSE(catalog.messages.empty());
                EXPECT_NE(catalog.messages[0].find(std::string("common.xml:2: reader \"A\": "
                                                               "powerNotify must be 0 or 1, not \"") +
                                                   c.value + "\""),
                          std::string::npos)
                    << catalog.messages[0];
                continue;
            }
            EXPECT_TRUE(catalog.messages.empty()) << catalog.messages.front();
            if (const ReaderConfig* simulated = catalog.find("A"))
                EXPECT_EQ(simulated->initialPowerNotify, c.powerNotify);
            else
                EXPECT_EQ(catalog.devices.size(), 1u);
        }
    }
}

// A services file of a hundred thousand readers applies in linear time (a
// search of the whole catalog per reader took over two minutes).
TEST_F(ReaderCatalogTest, ManyReadersApplyInLinearTime) {
    QByteArray text = "<Services>\n";
    for (int i = 0; i < 100'000; ++i)
        text += "<Reader name=\"R" + QByteArray::number(i) + "\"/>\n";
    // A built-in reader, found without case among them all, is overridden.
    text += "<Reader name=\"simmsr\" base=\"SimSecureAES\"/>\n</Services>\n";
    ReaderCatalog catalog = builtins();
    const auto start = std::chrono::steady_clock::now();
    applyServicesFile(catalog, write("many.xml", text), true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_TRUE(catalog.messages.empty()) << catalog.messages.front();
    ASSERT_EQ(catalog.readers.size(), 100'003u);
    ASSERT_NE(catalog.find("R99999"), nullptr);
    const ReaderConfig* last = catalog.find("SIMMSR");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->name, "simmsr");
    EXPECT_EQ(last->capDataEncryption, catalog.find("SimSecureAES")->capDataEncryption);
}

TEST_F(ReaderCatalogTest, NestingNoRealFileHasIsNamedWithItsLine) {
    QByteArray text = "<Services>\n\n";
    for (int i = 0; i < 40'000; ++i)
        text += "<Reader>";
    ReaderCatalog catalog = builtins();
    applyServicesFile(catalog, write("deep.xml", text), true);
    EXPECT_EQ(catalog.readers.size(), 3u);
    ASSERT_FALSE(catalog.messages.empty());
    EXPECT_NE(catalog.messages[0].find(
                  "deep.xml:3: not a valid services file: elements nested deeper than 64"),
              std::string::npos)
        << catalog.messages[0];
}

TEST_F(ReaderCatalogTest, MalformedDecksAreRefusedWhole) {
    std::vector<std::string> messages;
    const std::string path =
        write("deck.xml", "<Deck>\n<Card name=\"ok\" track2=\"4111=30\"/>\n"
                          "<Card name=\"bad\" track1=\"%b lower?\"/>\n</Deck>");
    EXPECT_FALSE(loadDeckFile(path, messages).has_value());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("deck.xml:3: card \"bad\", track1"), std::string::npos)
        << messages[0];
    messages.clear();
    EXPECT_FALSE(loadDeckFile(write("empty.xml", "<Deck/>"), messages).has_value());
    EXPECT_FALSE(messages.empty());
}

TEST_F(ReaderCatalogTest, FactoryReadsTheFileNamedByTheEnvironment) {
    const std::string path =
        write("services.xml", "<Services><Reader name=\"EnvMSR\"/></Services>");
    setenv("KORVANE_SERVICES", path.c_str(), 1);
    setenv("KORVANE_LOCK_DIR", m_dir.path().toLocal8Bit().constData(), 1);
    auto control = opos::createMsrControl().control;
    unsetenv("KORVANE_SERVICES");
    control::COPOSMSR1 msr(control.get());
    EXPECT_EQ(msr.Open("EnvMSR"), opos_codes::OPOS_SUCCESS);
    EXPECT_EQ(msr.Close(), opos_codes::OPOS_SUCCESS);
    EXPECT_EQ(msr.Open("SimSecureTDES"), opos_codes::OPOS_SUCCESS);
}

TEST_F(ReaderCatalogTest, ShippedSamplesLoadCleanly) {
    ReaderCatalog c = builtins();
    applyServicesFile(c, KORVANE_DATA_DIR "/services.xml", true);
    for (const auto& m : c.messages)
        ADD_FAILURE() << m;
    std::vector<std::string> messages;
    const auto deck = loadDeckFile(KORVANE_DATA_DIR "/cards.xml", messages);
    ASSERT_TRUE(deck.has_value()) << (messages.empty() ? "" : messages[0]);
    EXPECT_FALSE(deck->empty());
}

} // namespace
} // namespace korvane::readers
