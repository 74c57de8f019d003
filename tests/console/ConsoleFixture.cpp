/*
 * Gives each console test a temporary working folder holding a Names.xml that lists two devices,
 * and restores the previous folder afterwards. make() builds a MainDialog on the FakeControl with
 * a fixed 12:00:00 report clock. It hooks the control so that every call made outside a page
 * refresh lands in trace. Page refresh signals move a depth counter, so nested refreshes count
 * once. entries() splits the report text into stamped entries, while calls() and timeline() render
 * trace through describeCall.
 */
#include "ConsoleFixture.h"

#include "OperationTable.h"

#include <map>

namespace korvane::testing {

namespace {
// Only ids in this table get names. Any other id is described as "#" followed by its number.
const std::map<control::DispId, const char*>& names() {
    static const std::map<control::DispId, const char*> table{
        {dispid::AutoDisable, "AutoDisable"},
        {dispid::BinaryConversion, "BinaryConversion"},
        {dispid::DataEventEnabled, "DataEventEnabled"},
        {dispid::DeviceEnabled, "DeviceEnabled"},
        {dispid::FreezeEvents, "FreezeEvents"},
        {dispid::ResultCode, "ResultCode"},
        {dispid::DeviceControlVersion, "DeviceControlVersion"},
        {dispid::CheckHealth, "CheckHealth"},
        {dispid::Claim, "Claim"},
        {dispid::ClearInput, "ClearInput"},
        {dispid::Close, "Close"},
        {dispid::Open, "Open"},
        {dispid::Release, "Release"},
        {dispid::ClearInputProperties, "ClearInputProperties"},
        {dispid::DecodeData, "DecodeData"},
        {dispid::ErrorReportingType, "ErrorReportingType"},
        {dispid::ParseDecodeData, "ParseDecodeData"},
        {dispid::TracksToRead, "TracksToRead"},
        {dispid::TransmitSentinels, "TransmitSentinels"},
    };
    return table;
}
} // namespace

std::string describeCall(const control::CallRecord& record) {
    auto it = names().find(record.id);
    std::string name = it == names().end() ? "#" + std::to_string(record.id) : it->second;
    switch (record.kind) {
    case CallKind::PropertyGet:
        return "Get " + name;
    case CallKind::PropertyPut:
        // A put with no arguments still renders as "Put Name=" with nothing after the sign.
        return "Put " + name + "=" + (record.args.empty() ? "" : record.args[0].describe());
    case CallKind::Method: {
        std::string args;
        for (const auto& a : record.args)
            args += (args.empty() ? "" : ",") + a.describe();
        return "Call " + name + "(" + args + ")";
    }
    }
    // Reached only when the kind is none of the three handled cases.
    return name;
}

void ConsoleFixture::SetUp() {
    ASSERT_TRUE(m_dir.isValid());
    // The previous folder is saved so TearDown can restore it. writeNames then writes into the
    // folder that is now current.
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    writeNames("<Names><Device name=\"MSR1\" desc=\"Reader\"/>"
               "<Device name=\"left reader\" desc=\"Desk\"/></Names>");
    fake.setLong(dispid::DeviceControlVersion, 1013000);
}

void ConsoleFixture::TearDown() {
    // The dialog is destroyed before the working folder is restored.
    dialog.reset();
    QDir::setCurrent(m_oldCwd);
    // Any prepared answer text that no dialog asked for fails the test.
    EXPECT_TRUE(answerer.unansweredTexts.isEmpty())
        << answerer.unansweredTexts.join("; ").toStdString();
}

void ConsoleFixture::writeNames(const std::string& xml) {
    QFile file(m_dir.filePath("Names.xml"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(xml.data(), static_cast<qint64>(xml.size()));
}

console::MainDialog& ConsoleFixture::make() {
    // Any earlier dialog is replaced.
    dialog = std::make_unique<console::MainDialog>(&fake);
    dialog->showStartupMessages();
    // The fixed clock makes every report entry start with kStamp.
    dialog->reportLog().setClock([] { return QTime(12, 0, 0); });
    dialog->control().setTraceHook([this](const control::CallRecord& record) {
        // Calls made while any page refresh is running are not recorded.
        if (m_refreshDepth == 0)
            trace.push_back(record);
    });
    QObject::connect(dialog.get(), &console::MainDialog::pageRefreshStarted, [this](bool event) {
        // Only the outermost start records a flag and a marker; each finish decrements the depth.
        // Start, start, finish, finish yields one marker.
        if (m_refreshDepth++ == 0) {
            refreshes.push_back(event);
            trace.push_back(control::CallRecord{kRefreshMarker, CallKind::Method, {}, {}});
        }
    });
    QObject::connect(dialog.get(), &console::MainDialog::pageRefreshFinished,
                     [this](bool) { --m_refreshDepth; });
    return *dialog;
}

std::vector<std::string> ConsoleFixture::entries() const {
    std::vector<std::string> out;
    const std::string& text = dialog->reportText();
    const std::string stamp = kStamp;
    size_t pos = 0;
    // Every entry must begin with the stamp, and the next one starts after a "\r\n" followed by
    // the stamp. For example, "12:00:00\tOpen:\tSucceeded!\r\n" yields "Open:\tSucceeded!".
    while (pos < text.size()) {
        EXPECT_EQ(text.compare(pos, stamp.size(), stamp), 0) << text;
        size_t next = text.find("\r\n" + stamp, pos);
        next = next == std::string::npos ? text.size() : next + 2;
        std::string one = text.substr(pos + stamp.size(), next - pos - stamp.size());
        EXPECT_GE(one.size(), 2u);
        EXPECT_EQ(one.substr(one.size() - 2), "\r\n");
        out.push_back(one.substr(0, one.size() - 2));
        pos = next;
    }
    return out;
}

std::vector<std::string>
ConsoleFixture::entriesNamed(std::initializer_list<std::string> names) const {
    std::vector<std::string> out;
    for (const auto& e : entries()) {
        for (const auto& n : names) {
            // Matching "name:" keeps "Open" from matching an entry named "OpenX"; break adds each
            // entry at most once.
            if (e.compare(0, n.size() + 1, n + ":") == 0) {
                out.push_back(e);
                break;
            }
        }
    }
    return out;
}

std::vector<std::string> ConsoleFixture::calls(bool withGets) const {
    std::vector<std::string> out;
    for (const auto& r : trace) {
        if (r.id == kRefreshMarker)
            continue;
        if (withGets || r.kind != CallKind::PropertyGet)
            out.push_back(describeCall(r));
    }
    return out;
}

std::vector<std::string> ConsoleFixture::timeline() const {
    std::vector<std::string> out;
    for (const auto& r : trace) {
        // Markers are recorded with the method kind, so they pass this filter and appear as
        // "Refresh".
        if (r.kind != CallKind::PropertyGet)
            out.push_back(r.id == kRefreshMarker ? "Refresh" : describeCall(r));
    }
    return out;
}

// The refresh depth is left as it is, so a refresh still running stays counted.
void ConsoleFixture::clearRecords() {
    trace.clear();
    refreshes.clear();
    answerer.messages.clear();
    answerer.dialogTypes.clear();
}

} // namespace korvane::testing
