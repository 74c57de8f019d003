// Decrypt and the handshake against the simulated secure readers, through the
// same control binding the console uses.
#include "AuthenticationPage.h"
#include "ControlFactory.h"
#include "EncryptionPage.h"
#include "KeyEntryDialog.h"
#include "ScriptedAnswerer.h"
#include "SecureTestSupport.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace korvane;
using korvane::testing::ResultLine;
using korvane::testing::ScriptedAnswerer;

namespace {

// A page host over the control from createMsrControl with its simulated readers. It counts data
// events and records result lines, drops report lines, and answers 0 to every property switch.
class ReaderHost : public pages::PageHost, public control::EventSink {
public:
    // Members initialise in declaration order: m_made, then m_object takes its control, then
    // m_binding wraps that object. Reordering the members would bind a null pointer.
    ReaderHost()
        : m_made(opos::createMsrControl()), m_object(std::move(m_made.control)),
          m_binding(m_object.get()) {
        m_object->setEventSink(this);
    }
    // Undoes openReader in reverse order, then detaches the sink so no event reaches a destroyed
    // host.
    ~ReaderHost() override {
        m_binding.SetDeviceEnabled(false);
        m_binding.Release();
        m_binding.Close();
        m_object->setEventSink(nullptr);
    }

    readers::SimulatedReaders& reader() { return *m_made.simulated; }

    void onEvent(control::DispId id, control::Args&) override {
        if (id == control::dispid::DataEvent)
            ++dataEvents;
    }

    control::COPOSMSR1& control() override { return m_binding; }
    QWidget* hostWidget() override { return nullptr; }
    void reportLine(const std::string&, const std::string&) override {}
    void resultLine(const std::string& name, int32_t result, int32_t extended) override {
        results.push_back({name, result, extended});
    }
    int32_t propertySwitch(pages::Switch, int32_t) override { return 0; }
    bool openedFlag() const override { return true; }

    int dataEvents = 0;
    std::vector<ResultLine> results;

private:
    opos::MsrControl m_made;
    std::unique_ptr<control::ControlObject> m_object;
    control::COPOSMSR1 m_binding;
};

// Opens, claims and enables the reader; false (with a reason) when it cannot.
::testing::AssertionResult openReader(ReaderHost& host, const std::string& name) {
    // Each failing step returns a failure naming the step and its code. Enabling is checked by
    // reading DeviceEnabled back, not by a result code.
    auto& c = host.control();
    if (const int32_t rc = c.Open(name); rc != 0)
        return ::testing::AssertionFailure() << "Open " << name << " gave " << rc;
    if (const int32_t rc = c.Claim(100); rc != 0)
        return ::testing::AssertionFailure() << "Claim gave " << rc;
    c.SetDeviceEnabled(true);
    c.SetDataEventEnabled(true);
    if (!c.GetDeviceEnabled())
        return ::testing::AssertionFailure() << "not enabled";
    return ::testing::AssertionSuccess();
}

void answerKey(ScriptedAnswerer& answerer, const QString& key) {
    // Types the key into edit "1237" and presses "1" on the next dialog shown.
    answerer.onNextDialog([key](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("1237")->setText(key);
        dialog.findChild<QPushButton*>("1")->click();
    });
}

} // namespace

TEST(SecureReaderEndToEnd, DecryptShowsTheClearTracks) {
    for (const char* name : {"SimSecureTDES", "SimSecureAES"}) {
        SCOPED_TRACE(name);
        // Offers the default whatever key earlier tests accepted.
        ui::setLastKey(ui::kDefaultKeyText);
        ReaderHost host;
        ASSERT_TRUE(openReader(host, name));
        ASSERT_NE(host.reader().current(), nullptr);
        host.reader().current()->swipe(0);
        // QTRY_COMPARE keeps processing events until the data event arrives or its timeout passes.
        QTRY_COMPARE(host.dataEvents, 1);

        ScriptedAnswerer answerer;
        pages::EncryptionPage page(host, nullptr);
        // Loads the card data into the page before decrypting.
        page.refresh(korvane::testing::kCardInput);
        // Queued before the click on "1235", so the answer is ready for the dialog that click
        // leads to.
        answerKey(answerer, ui::kDefaultKeyText);
        page.findChild<QPushButton*>("1235")->click();
        EXPECT_TRUE(answerer.messages().isEmpty()) << answerer.messages().join("|").toStdString();
        const QString track1 = page.findChild<QLineEdit*>("1217")->text();
        const QString track2 = page.findChild<QLineEdit*>("1218")->text();
        // Checked with contains, because the fields may hold more than the clear track.
        EXPECT_TRUE(track1.contains("4111111111111111^TEST/CARD^3012101123400000000"))
            << track1.toStdString();
        EXPECT_TRUE(track2.contains("4111111111111111=30121011234")) << track2.toStdString();
    }
}

TEST(SecureReaderEndToEnd, HandshakeAcceptedWithTheDefaultKeyAndRefusedWithAnother) {
    for (const char* name : {"SimSecureTDES", "SimSecureAES"}) {
        SCOPED_TRACE(name);
        ReaderHost host;
        ASSERT_TRUE(openReader(host, name));
        ScriptedAnswerer answerer;
        pages::AuthenticationPage page(host, nullptr);
        const auto press = [&page](int id) {
            page.findChild<QPushButton*>(QString::number(id))->click();
        };
        // Refreshes so the page re-reads the reader, then returns edit "1227".
        const auto deviceAuthenticated = [&page] {
            page.refresh(korvane::testing::kCardInput);
            return page.findChild<QLineEdit*>("1227")->text();
        };

        // A wrong key: the reader refuses the response.
        press(1225);
        answerKey(answerer, "00112233445566778899AABBCCDDEEFF");
        press(1234);
        press(1183);
        ASSERT_FALSE(host.results.empty());
        // The exact result and extended codes the simulated reader gives for a refused response.
        EXPECT_EQ(host.results.back(), (ResultLine{"authenticateDevice", 114, 205}));
        EXPECT_EQ(deviceAuthenticated(), "FALSE");

        // The default key: accepted.
        press(1225);
        answerKey(answerer, ui::kDefaultKeyText);
        press(1234);
        press(1183);
        EXPECT_EQ(host.results.back(), (ResultLine{"authenticateDevice", 0, 0}));
        EXPECT_EQ(deviceAuthenticated(), "TRUE");

        // Deauthenticating asks for the key again, so another answer is queued.
        answerKey(answerer, ui::kDefaultKeyText);
        press(1235);
        press(1224);
        EXPECT_EQ(host.results.back(), (ResultLine{"deauthenticateDevice", 0, 0}));
        EXPECT_EQ(deviceAuthenticated(), "FALSE");
        // All three rounds together must show no message and leave no dialog unanswered.
        EXPECT_TRUE(answerer.messages().isEmpty()) << answerer.messages().join("|").toStdString();
        EXPECT_TRUE(answerer.unansweredDialogs().isEmpty());
    }
}
