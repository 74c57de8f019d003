// The device list file and the device name taken from an entry.

#include "DeviceList.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>

namespace korvane::console {
namespace {

class DeviceListTest : public ::testing::Test {
protected:
    std::string write(const std::string& xml) {
        const QString path = m_dir.filePath("Names.xml");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml.data(), static_cast<qint64>(xml.size()));
        return path.toStdString();
    }
    QStringList fill(const std::string& path, int& count) {
        QComboBox list;
        count = fillDeviceList(path, list);
        EXPECT_EQ(list.currentIndex(), -1);
        QStringList texts;
        for (int i = 0; i < list.count(); ++i)
            texts << list.itemText(i);
        return texts;
    }

    QTemporaryDir m_dir;
};

TEST_F(DeviceListTest, ListsInReverseOrderFromTheFirstDevice) {
    const auto path = write("<?xml version=\"1.0\"?>\n<Readers>\n"
                            "  <Other name=\"before\" desc=\"not listed\"/>\n"
                            "  <Device name=\"first\" desc=\"One\">text</Device>\n"
                            "  <Device name=\"second\" desc=\"Two\" extra=\"x\"/>\n"
                            "  <Spare name=\"third\" desc=\"Three\"/>\n"
                            "</Readers>\n");
    int count = 0;
    EXPECT_EQ(fill(path, count), (QStringList{"third - Three", "second - Two", "first - One"}));
    EXPECT_EQ(count, 3);
}

TEST_F(DeviceListTest, CountsTellWhatWentWrong) {
    int count = 0;
    EXPECT_TRUE(fill(m_dir.filePath("absent.xml").toStdString(), count).isEmpty());
    EXPECT_EQ(count, -1);
    fill(write("<Readers><Device name=\"a\""), count);
    EXPECT_EQ(count, -1);
    fill(write("<!-- nothing but a comment -->"), count);
    EXPECT_EQ(count, -1);
    fill(write("<Readers><Reader name=\"a\" desc=\"b\"/></Readers>"), count);
    EXPECT_EQ(count, 0);
    // A file that stops inside a UTF-8 character is malformed, never read past its end.
    fill(write("<Readers><Device name=\"a\" desc=\"\xE2\x82"), count);
    EXPECT_EQ(count, -1);
    // Nesting far beyond any real list is refused before the parser recurses into it.
    std::string deep = "<Readers>";
    for (int i = 0; i < 40'000; ++i)
        deep += "<Device name=\"a\">";
    fill(write(deep), count);
    EXPECT_EQ(count, -1);
    // A folder where the file should be is refused, not read.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.xml"));
    EXPECT_TRUE(fill(m_dir.filePath("folder.xml").toStdString(), count).isEmpty());
    EXPECT_EQ(count, -1);
}

// Why the list stayed empty, and what to do: the folder searched and the
// sample to copy there.
TEST_F(DeviceListTest, AnEmptyListIsExplainedWithTheFolderAndTheSample) {
    std::vector<std::string> entries;
    std::string problem;
    const std::string absent = m_dir.filePath("absent.xml").toStdString();
    EXPECT_EQ(readDeviceEntries(absent, entries, &problem), -1);
    EXPECT_EQ(problem, "");
    QString advice = deviceListAdvice(-1, problem, "/lab/work", "/usr/share/testkorvane/Names.xml");
    EXPECT_TRUE(advice.contains("the only folder it looks in:\n/lab/work")) << advice.toStdString();
    EXPECT_TRUE(advice.endsWith("start TestKorvane again:\n/usr/share/testkorvane/Names.xml"))
        << advice.toStdString();

    const std::string broken = write("<Readers>\n<Device name=\"a\"");
    EXPECT_EQ(readDeviceEntries(broken, entries, &problem), -1);
    EXPECT_EQ(problem.rfind(broken + ":2: ", 0), 0u) << problem;
    advice = deviceListAdvice(-1, problem, "/lab/work", {});
    EXPECT_TRUE(advice.startsWith(QString::fromStdString(broken + ":2: ")));
    EXPECT_TRUE(advice.contains("<Device name=")) << "says how to write one without a sample";

    EXPECT_TRUE(deviceListAdvice(0, {}, "/lab/work", {}).startsWith("Names.xml has no <Device>"));
}

TEST_F(DeviceListTest, MissingAttributesAndLongEntries) {
    const std::string longDesc(600, 'd');
    // A two-byte character straddles the cut: it goes whole or not at all.
    const std::string name(507, 'n');
    const auto path = write("<R><Device desc=\"only desc\"/><Device name=\"only\"/>"
                            "<Device name=\"" +
                            name +
                            "\" desc=\"\xC3\xA9tail\"/>"
                            "<Device name=\"big\" desc=\"" +
                            longDesc + "\"/></R>");
    std::vector<std::string> entries;
    ASSERT_EQ(readDeviceEntries(path, entries), 4);
    EXPECT_EQ(entries[0], " - only desc");
    EXPECT_EQ(entries[1], "only - ");
    EXPECT_EQ(entries[2], name + " - ");
    EXPECT_EQ(entries[3].size(), kMaxEntryBytes);
    EXPECT_EQ(entries[3], "big - " + longDesc.substr(0, kMaxEntryBytes - 6));
}

// A list of a third of a million readers fills in well under a second
// (inserting each entry at the top took 40 s).
TEST_F(DeviceListTest, HugeListsFillInLinearTime) {
    std::string xml = "<Readers>\n";
    for (int i = 0; i < 350'000; ++i)
        xml += "<Device name=\"r" + std::to_string(i) + "\" desc=\"d\"/>\n";
    const auto path = write(xml + "</Readers>\n");
    const auto start = std::chrono::steady_clock::now();
    QComboBox list;
    EXPECT_EQ(fillDeviceList(path, list), 350'000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    ASSERT_EQ(list.count(), 350'000);
    EXPECT_EQ(list.itemText(0), "r349999 - d");
    EXPECT_EQ(list.itemData(349'999).toByteArray(), "r0 - d");
}

TEST(DeviceName, IsTheTextBeforeTheFirstSpace) {
    EXPECT_EQ(deviceNameFromEntry("MSR1 - Reader"), "MSR1");
    EXPECT_EQ(deviceNameFromEntry("left reader - Desk"), "left");
    EXPECT_EQ(deviceNameFromEntry(" - no name"), "Invalid Name");
    EXPECT_EQ(deviceNameFromEntry("NoSpaceAtAll"), "Invalid Name");
    EXPECT_EQ(deviceNameFromEntry(""), "Invalid Name");
}

} // namespace
} // namespace korvane::console
