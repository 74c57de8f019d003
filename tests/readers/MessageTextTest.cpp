// What the reader layer says about bad input from outside (recordings,
// device paths, services files): a NUL is shown rather than cutting the
// message short, a loop of symbolic links is named as such wherever a path
// is followed, and bytes that are not UTF-8 are escaped. Each rule is one
// table over the places its input reaches a message.
#include "ControlFactory.h"
#include "DeviceReaders.h"
#include "DeviceSource.h"
#include "OposCodes.h"
#include "ReaderCatalog.h"
#include "SafeText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <stdlib.h>

namespace {

using namespace korvane::readers;

// Messages of a fresh set of real-reader kinds, in a folder of the test's own.
class MessageTextTest : public ::testing::Test {
public:
    MessageTextTest() {
        std::string folder = ::testing::TempDir() + "korvane-messages-XXXXXX";
        m_folder = ::mkdtemp(folder.data()) ? folder : std::string();
    }
    // Files named with bytes that are not UTF-8 included.
    ~MessageTextTest() override {
        m_sources.clear();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    std::string path(const std::string& name) const { return m_folder + "/" + name; }
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }
    std::string loop(const std::string& name) const {
        std::filesystem::create_symlink(path(name), path(name));
        return path(name);
    }

    // Why a reader of kind on device cannot be enabled.
    std::string enableProblem(const std::string& kind, const std::string& device) {
        DeviceSource& reader = source(kind, device);
        EXPECT_NE(reader.enableDevice(), korvane::opos_codes::OPOS_SUCCESS);
        return reader.deviceProblem();
    }
    // Why replaying file on a replay-only reader of kind fails.
    std::string replayProblem(const std::string& kind, const std::string& file) {
        std::string error;
        EXPECT_FALSE(source(kind, "replay").replay(file, error, [] {}));
        return error;
    }
    // The messages of a services file read as the console reads it.
    std::string servicesMessages(const std::string& file) {
        ReaderCatalog catalog;
        catalog.readers = builtinReaders();
        applyServicesFile(catalog, file, true, [this](const DeviceReaderEntry& entry) {
            return checkDeviceEntry(entry, m_kinds);
        });
        std::string all;
        for (const std::string& message : catalog.messages)
            all += message + " | ";
        return all;
    }

private:
    DeviceSource& source(const std::string& kindName, const std::string& device) {
        DeviceReaderEntry entry;
        entry.name = "Reader";
        entry.kind = kindName;
        entry.device = device;
        if (kindName == "serial")
            entry.attributes["framing"] = "stx-etx";
        EXPECT_TRUE(checkDeviceEntry(entry, m_kinds).empty());
        std::string error;
        const DeviceKind* kind = nullptr;
        for (const auto& k : m_kinds)
            if (k->name() == kindName)
                kind = k.get();
        m_sources.push_back(
            std::make_unique<DeviceSource>(entry, *DeviceAddress::parse(device, error), *kind,
                                           kind->capabilities(entry), nullptr, m_set));
        return *m_sources.back();
    }

    std::string m_folder;
    DeviceKinds m_kinds = korvane::opos::deviceKinds();
    ReaderSet m_set; // outlives the sources, which tell it of their changes
    std::vector<std::unique_ptr<DeviceSource>> m_sources;
};

struct Case {
    const char* what;
    std::function<std::string(MessageTextTest&)> message;
    const char* shown; // what the message must hold
};

using namespace std::string_literals;

const char* const kEvemuHead = "N: reader\nI: 0003 1234 5678 0110\n";

TEST_F(MessageTextTest, NulInsideAWordIsShownNotCut) {
    const Case cases[] = {
        {"evemu event value",
         [](MessageTextTest& t) {
             return t.replayProblem(
                 "wedge", t.write("nul.evemu", kEvemuHead + "E: 0.000000 0001 001e 1\0x\n"s));
         },
         "line 3: bad value \"1\\x00x\""},
        {"hid-recorder time",
         [](MessageTextTest& t) {
             return t.replayProblem("hid", t.write("nul.hid", "E: 1\0.000000 1 00\n"s));
         },
         "line 1: \"1\\x00.000000\" is not a time"},
        {"serial line tag",
         [](MessageTextTest& t) {
             return t.replayProblem(
                 "serial", t.write("nul.serial", "# TestKorvane serial recording 1\n\0: x\n"s));
         },
         "line 2: unknown line type \"\\x00:\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = c.message(*this);
        EXPECT_EQ(message.find('\0'), std::string::npos);
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
    }
}

// A loop is not an absent reader or a missing file: every place that follows
// a path says what is wrong with it.
TEST_F(MessageTextTest, LinkLoopIsNamedWhereverAPathIsFollowed) {
    const Case cases[] = {
        {"wedge device",
         [](MessageTextTest& t) { return t.enableProblem("wedge", t.loop("event-loop")); },
         "event-loop: "},
        {"hid device",
         [](MessageTextTest& t) { return t.enableProblem("hid", t.loop("hidraw-loop")); },
         "hidraw-loop: "},
        {"serial device",
         [](MessageTextTest& t) { return t.enableProblem("serial", t.loop("tty-loop")); },
         "tty-loop: "},
        {"replayed recording",
         [](MessageTextTest& t) { return t.replayProblem("wedge", t.loop("loop.evemu")); },
         "loop.evemu: cannot open the file: "},
        {"services file",
         [](MessageTextTest& t) { return t.servicesMessages(t.loop("services.xml")); },
         "services.xml:0: cannot read the services file: cannot open the file: "},
        {"card deck",
         [](MessageTextTest& t) {
             t.loop("deck.xml");
             return t.servicesMessages(
                 t.write("deck-services.xml",
                         "<Services><Reader name=\"A\" deck=\"deck.xml\"/></Services>"));
         },
         "deck.xml:0: cannot open the card deck: cannot open the file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = c.message(*this);
        EXPECT_NE(message.find(c.shown + std::string(std::strerror(ELOOP))), std::string::npos)
            << message;
        for (const char* vague : {"not attached", "does not exist", "no such file"})
            EXPECT_EQ(message.find(vague), std::string::npos) << message;
    }
}

TEST_F(MessageTextTest, BytesThatAreNotUtf8AreEscaped) {
    const Case cases[] = {
        {"device path",
         [](MessageTextTest& t) { return t.enableProblem("wedge", t.path("event\xff")); },
         "event\\xff is not attached"},
        {"recording's name",
         [](MessageTextTest& t) { return t.replayProblem("hid", t.path("swipes\xfe.hid")); },
         "swipes\\xfe.hid: no such file"},
        {"word in a recording",
         [](MessageTextTest& t) {
             return t.replayProblem(
                 "wedge", t.write("latin1.evemu", kEvemuHead + "E: 0.000000 0001 001e 1\xe9\n"s));
         },
         "bad value \"1\\xe9\""},
        {"services file's value",
         [](MessageTextTest& t) {
             return t.servicesMessages(t.write("latin1.xml",
                                               "<Services><Reader name=\"A\" kind=\"w\xe9"
                                               "dge\" device=\"replay\"/>"
                                               "</Services>"));
         },
         "unknown kind \"w\\xe9dge\""},
        {"services file's name",
         [](MessageTextTest& t) {
             return t.servicesMessages(
                 t.write("services\xc3(.xml", "<Services><Reader/></Services>"));
         },
         "services\\xc3(.xml:1: a reader needs a name"},
        {"control character in a value",
         [](MessageTextTest& t) {
             return t.servicesMessages(t.write(
                 "escape.xml", "<Services><Reader name=\"A\" kind=\"hid\" device=\"replay\" "
                               "format=\"&#27;]2;owned&#7;\"/></Services>"));
         },
         "\\x1b]2;owned\\x07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = c.message(*this);
        EXPECT_EQ(safeText(message), message) << "not valid UTF-8 or holds control characters";
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
    }
}

} // namespace
