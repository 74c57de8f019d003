/*
 * Drives the authentication page through a scripted fake device and checks its field texts, its
 * button states and the device calls it reports. The fixture plays the reader's side. For each
 * encryption algorithm it derives the DUKPT data key from the default key text and kKsn. It
 * encrypts kChallenge with OpenSSL to build the authentication data the fake returns, and it
 * precomputes the authenticate and deauthenticate responses the page should produce. Tests click
 * widgets found by their numeric object names, answer the key dialog through ScriptedAnswerer, and
 * compare field texts, host.results and the fake's call log.
 */
#include "AuthenticationPage.h"
#include "Dukpt.h"
#include "KeyEntryDialog.h"
#include "ScriptedAnswerer.h"
#include "SecureTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace dispid = korvane::control::dispid;
using namespace korvane::testing;
using korvane::control::CallKind;
using korvane::pages::AuthenticationPage;

namespace {

// The KSN used by the reader side both to derive the data key and as the first 20 hex digits of
// the authentication data.
const std::string kKsn = "629949012C0000000003";
// The authenticate block takes challenge bytes 0 to 5, and the deauthenticate block takes bytes 8
// to 14.
const Bytes kChallenge = fromHex("0F1E2D3C4B5A69788796A5B4C3D2E1F0");

// Returns a copy of key with every byte XOR-ed with mask; because the key is taken by value, the
// derived key in useAlgorithm stays intact and can be masked again with a different value.
Bytes xorKey(Bytes key, uint8_t mask) {
    for (uint8_t& b : key)
        b ^= mask;
    return key;
}

class AuthenticationPageTest : public ::testing::Test {
public:
    // Every test starts from an enabled device that supports authentication under algorithm 2, the
    // triple-DES branch of useAlgorithm. The default key is also the last key, so a key dialog
    // accepted unchanged uses the key the reader side derived from. ChecksAndMessages calls this
    // again for each case to undo the previous arrange step.
    void SetUp() override {
        korvane::ui::setLastKey(korvane::ui::kDefaultKeyText);
        auto& f = host.fake;
        f.setBool(dispid::DeviceEnabled, true);
        f.setLong(dispid::CapDeviceAuthentication, 1);
        f.setLong(dispid::DeviceAuthenticationProtocol, 1);
        useAlgorithm(2);
    }

    // The reader's side: the authentication data for the algorithm, and the
    // responses it expects, built with OpenSSL.
    void useAlgorithm(int32_t algorithm) {
        host.fake.setLong(dispid::DataEncryptionAlgorithm, algorithm);
        // Any algorithm other than 2 takes the AES branch, so both 3 and 5 in the handshake test
        // use aes-128-cbc.
        const bool aes = algorithm != 2;
        cipherName = aes ? "aes-128-cbc" : "des-ede-cbc";
        const Bytes bdk = fromHex(korvane::ui::kDefaultKeyText);
        const Bytes ksn = fromHex(kKsn);
        Bytes key(16);
        // Both key types fill 16 bytes; if the derivation fails, the expected strings below would
        // be meaningless.
        ASSERT_EQ(korvane::crypto::deriveDataKey(bdk.data(), ksn.data(),
                                                 aes ? korvane::crypto::DukptKeyType::AesData
                                                     : korvane::crypto::DukptKeyType::TdesData,
                                                 key.data()),
                  korvane::crypto::DataKeyResult::Ok);
        // The authentication data is the KSN followed by the hex of the challenge, encrypted under
        // the key XOR 0xF0. That is 20 + 32 = 52 hex digits under either cipher, because 16 bytes
        // make two triple-DES blocks or one AES block; the 50-digit case in ChecksAndMessages is
        // therefore refused.
        authenticationData =
            kKsn + toHex(opensslCbc(cipherName, true, xorKey(key, 0xF0), kChallenge));
        host.fake.setOutString(dispid::retrieveDeviceAuthenticationData, authenticationData);

        // The authenticate block is the first 6 challenge bytes, then 2 zero bytes, then 8 bytes
        // of 0xAA: 0F1E2D3C4B5A, 0000, then AAAAAAAAAAAAAAAA. It is 16 bytes, so the expected
        // response is 32 hex digits under either cipher, encrypted under the key XOR 0x3C.
        Bytes block(kChallenge.begin(), kChallenge.begin() + 6);
        block.resize(8, 0x00);
        block.resize(16, 0xAA);
        expectedAuthenticate = toHex(opensslCbc(cipherName, true, xorKey(key, 0x3C), block));
        // The deauthenticate block is the seven challenge bytes 8 to 14 followed by 0x01. That is
        // one triple-DES block (16 hex digits); AES zero-pads it to 16 bytes (32 digits). These
        // are the lengths the response checks in ChecksAndMessages accept.
        Bytes deauth(kChallenge.begin() + 8, kChallenge.begin() + 15);
        deauth.push_back(0x01);
        if (aes)
            deauth.resize(16, 0x00);
        expectedDeauthenticate = toHex(opensslCbc(cipherName, true, xorKey(key, 0x3C), deauth));
    }

    // Widgets are looked up by object name, the decimal text of the id; if the name is missing,
    // the lookup returns null and the test crashes rather than failing.
    QLineEdit* field(int id) { return page.findChild<QLineEdit*>(QString::number(id)); }
    QPushButton* button(int id) { return page.findChild<QPushButton*>(QString::number(id)); }
    void acceptKey() {
        // Arms exactly one OK click (the button named "1") for the next dialog, so each action
        // that asks for a key needs its own call.
        answerer.onNextDialog([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
    }
    bool enabled(int id) { return button(id)->isEnabled(); }

    PageTestHost host;
    // Declared after host so that host exists when the page is constructed with it.
    AuthenticationPage page{host, nullptr};
    ScriptedAnswerer answerer;
    // Filled by useAlgorithm and replaced on each call, together with the three strings below.
    const char* cipherName = "";
    std::string authenticationData;
    std::string expectedAuthenticate;
    std::string expectedDeauthenticate;
};

} // namespace

TEST_F(AuthenticationPageTest, RefreshNamesAndReleasedFlag) {
    struct Case {
        int32_t cap, protocol;
        bool authenticated;
        const char *capText, *protocolText, *authenticatedText;
    };
    // A value outside a name table shows "NULL": protocol 2, or -1 for either value. The
    // authenticated flag shows TRUE or FALSE.
    const Case cases[] = {
        {0, 0, false, "MSR_DA_NOT_SUPPORTED", "MSR_AP_NONE", "FALSE"},
        {1, 1, true, "MSR_DA_OPTIONAL", "MSR_AP_CHALLENGERESPONSE", "TRUE"},
        {2, 2, false, "MSR_DA_REQUIRED", "NULL", "FALSE"},
        {-1, -1, false, "NULL", "NULL", "FALSE"},
    };
    for (const Case& c : cases) {
        host.fake.setLong(dispid::CapDeviceAuthentication, c.cap);
        host.fake.setLong(dispid::DeviceAuthenticationProtocol, c.protocol);
        host.fake.setBool(dispid::DeviceAuthenticated, c.authenticated);
        page.refresh(kCardUpdate);
        EXPECT_EQ(field(1030)->text(), c.capText);
        EXPECT_EQ(field(1226)->text(), c.protocolText);
        EXPECT_EQ(field(1227)->text(), c.authenticatedText);
    }
    // Only a release refresh clears these three fields; an input refresh leaves field 1013 as it
    // was.
    for (int id : {1013, 1230, 1231})
        field(id)->setText("kept");
    page.refresh(kCardInput);
    EXPECT_EQ(field(1013)->text(), "kept");
    page.refresh(kCardRelease);
    for (int id : {1013, 1230, 1231})
        EXPECT_EQ(field(id)->text(), "") << id;
}

// The whole handshake under both ciphers: responses match what the reader
// expects, and the buttons follow each step.
TEST_F(AuthenticationPageTest, HandshakeAcceptedWithButtonStates) {
    // Algorithm 2 exercises triple DES, while 3 and 5 both exercise AES. Every pass reuses the
    // same page, so the end of each pass must restore the state the next one starts from.
    for (int32_t algorithm : {2, 3, 5}) {
        SCOPED_TRACE(algorithm);
        useAlgorithm(algorithm);
        // Cleared so the expected list below covers only this pass.
        host.results.clear();
        // Retrieving fills field 1013 and enables only the response button 1234; the second
        // response button and deauthenticate stay disabled.
        button(1225)->click();
        EXPECT_EQ(field(1013)->text().toStdString(), authenticationData);
        EXPECT_TRUE(enabled(1234));
        EXPECT_FALSE(enabled(1235));
        EXPECT_FALSE(enabled(1224));

        // Computing the response asks for a key; the armed OK accepts the default key, so field
        // 1230 matches the OpenSSL result.
        acceptKey();
        button(1234)->click();
        EXPECT_EQ(field(1230)->text().toStdString(), expectedAuthenticate);
        EXPECT_TRUE(enabled(1235));

        // A result of 0 counts as success: 1234 is disabled and deauthenticate 1224 becomes
        // enabled.
        host.fake.setMethodResult(dispid::authenticateDevice, 0);
        button(1183)->click();
        EXPECT_FALSE(enabled(1234));
        EXPECT_TRUE(enabled(1224));

        acceptKey();
        button(1235)->click();
        EXPECT_EQ(field(1231)->text().toStdString(), expectedDeauthenticate);

        host.fake.setMethodResult(dispid::deauthenticateDevice, 0);
        button(1224)->click();
        EXPECT_FALSE(enabled(1235));

        const std::vector<ResultLine> expected{{"retrieveDeviceAuthenticationData", 0, 0},
                                               {"authenticateDevice", 0, 0},
                                               {"deauthenticateDevice", 0, 0}};
        EXPECT_EQ(host.results, expected);
        // Exactly one device call, whose first argument is the response text from field 1230.
        ASSERT_EQ(host.fake.countCalls(dispid::authenticateDevice, CallKind::Method), 1);
        for (const auto& call : host.fake.calls())
            if (call.id == dispid::authenticateDevice) {
                EXPECT_EQ(korvane::control::toUtf8(call.args[0].toString()), expectedAuthenticate);
            }
        // A full successful handshake raises no message box.
        EXPECT_TRUE(answerer.messages().isEmpty());
        host.fake.clearCalls();
        // The successful authenticate left 1234 disabled; re-enabling it and clearing the call log
        // lets the next algorithm start like the first.
        button(1234)->setEnabled(true);
    }
}

TEST_F(AuthenticationPageTest, RefusalsAreReportedWithTheExtendedCode) {
    struct Case {
        int32_t result;
        int32_t resultCodeExtended;
        ResultLine authenticate;
        ResultLine deauthenticate;
    };
    // Two results are rewritten by one method only: authenticateDevice reports 205 as 114 with 205
    // as the extended code, and deauthenticateDevice does the same for 206. A result of 114 passes
    // the fake's ResultCodeExtended through, while 106 is reported with extended code 0 although
    // the fake holds 7.
    const Case cases[] = {
        {205, 0, {"authenticateDevice", 114, 205}, {"deauthenticateDevice", 205, 0}},
        {206, 0, {"authenticateDevice", 206, 0}, {"deauthenticateDevice", 114, 206}},
        {114, 205, {"authenticateDevice", 114, 205}, {"deauthenticateDevice", 114, 205}},
        {114, 206, {"authenticateDevice", 114, 206}, {"deauthenticateDevice", 114, 206}},
        {106, 7, {"authenticateDevice", 106, 0}, {"deauthenticateDevice", 106, 0}},
    };
    // 32 and 16 digits pass the response checks under the triple DES set by SetUp, so each click
    // reaches the device call.
    field(1230)->setText(QString(32, 'A'));
    field(1231)->setText(QString(16, 'B'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        host.results.clear();
        host.fake.setLong(dispid::ResultCodeExtended, c.resultCodeExtended);
        host.fake.setMethodResult(dispid::authenticateDevice, c.result);
        host.fake.setMethodResult(dispid::deauthenticateDevice, c.result);
        button(1183)->click();
        button(1224)->click();
        // Each case yields exactly two result lines, authenticate first.
        EXPECT_EQ(host.results, (std::vector<ResultLine>{c.authenticate, c.deauthenticate}));
        // A refusal changes no button.
        EXPECT_TRUE(enabled(1234));
        EXPECT_TRUE(enabled(1235));
    }
}

TEST_F(AuthenticationPageTest, ChecksAndMessages) {
    struct Case {
        const char* name;
        std::function<void(AuthenticationPageTest&)> arrange;
        int pressed;
        QString message;
        int focus; // the field that should take the focus, 0 for none
        bool asksForKey;
        std::vector<ResultLine> results;
    };
    // Makes an arrange step that only sets one field's text.
    const auto text = [](int id, QString value) {
        return [id, value](AuthenticationPageTest& t) { t.field(id)->setText(value); };
    };
    const Case cases[] = {
        {"retrieve unopened",
         [](AuthenticationPageTest& t) { t.host.opened = false; },
         1225,
         "You must open the device at first!",
         0,
         false,
         {}},
        {"retrieve disabled",
         [](AuthenticationPageTest& t) { t.host.fake.setBool(dispid::DeviceEnabled, false); },
         1225,
         "DeviceEnabled is FALSE!",
         0,
         false,
         {}},
        {"retrieve unsupported",
         [](AuthenticationPageTest& t) { t.host.fake.setLong(dispid::CapDeviceAuthentication, 0); },
         1225,
         "Not Support.",
         0,
         false,
         {{"retrieveDeviceAuthenticationData", 1, 0}}},
        {"authenticate response without data",
         text(1013, ""),
         1234,
         "Please retrieve DeviceAuthenticationData first!",
         1013,
         false,
         {}},
        {"authenticate response with 50 digits",
         text(1013, QString(50, '0')),
         1234,
         "Invalid DeviceAuthenticationData!",
         1013,
         false,
         {}},
        {"deauthenticate response with 50 digits",
         text(1013, QString(50, '0')),
         1235,
         "Invalid DeviceAuthenticationData!",
         1013,
         false,
         {}},
        {"authenticate response without encryption",
         [](AuthenticationPageTest& t) {
             // The data is kept valid so that the length check passes and the algorithm check is
             // what refuses.
             t.field(1013)->setText(QString::fromStdString(t.authenticationData));
             t.host.fake.setLong(dispid::DataEncryptionAlgorithm, 1);
         },
         1234,
         "Not Support Encryption.",
         0,
         false,
         {}},
        {"deauthenticate response without encryption asks for the key first",
         [](AuthenticationPageTest& t) {
             // This is the same arrangement as the case above, but deauthenticate asks for the key
             // before refusing, while authenticate refuses without a dialog.
             t.field(1013)->setText(QString::fromStdString(t.authenticationData));
             t.host.fake.setLong(dispid::DataEncryptionAlgorithm, 1);
         },
         1235,
         "Not Support Encryption.",
         0,
         true,
         {}},
        {"authenticate response for counter 0",
         text(1013, QString("629949012C0000000000") + QString(32, '0')),
         1234,
         "Cannot compute the response: KSN counter is 0: it names no transaction key.",
         0,
         true,
         {}},
        {"authenticate without response",
         text(1230, "  "),
         1183,
         "Please create response for Authenticate first.",
         1230,
         false,
         {}},
        {"authenticate with 31 digits",
         text(1230, QString(31, 'A')),
         1183,
         "error response for Authenticate.",
         1230,
         false,
         {}},
        {"authenticate unsupported",
         [](AuthenticationPageTest& t) { t.host.fake.setLong(dispid::CapDeviceAuthentication, 0); },
         1183,
         "Not Support.",
         0,
         false,
         {{"authenticateDevice", 1, 0}}},
        {"deauthenticate without response",
         text(1231, ""),
         1224,
         "Please create response for deauthenticate first.",
         1231,
         false,
         {}},
        {"deauthenticate without encryption",
         [](AuthenticationPageTest& t) {
             // 16 digits is the valid triple-DES length, so only the algorithm value makes this
             // case fail.
             t.field(1231)->setText(QString(16, 'A'));
             t.host.fake.setLong(dispid::DataEncryptionAlgorithm, 1);
         },
         1224,
         "Not Support Encryption.",
         0,
         false,
         {}},
        {"deauthenticate with 32 digits under triple DES",
         text(1231, QString(32, 'A')),
         1224,
         "error response for deauthenticate.",
         1231,
         false,
         {}},
        {"deauthenticate with 16 digits under AES",
         [](AuthenticationPageTest& t) {
             // 16 digits suits triple DES, but algorithm 3 is AES and needs 32, so the length
             // check refuses and focus goes to field 1231.
             t.field(1231)->setText(QString(16, 'A'));
             t.host.fake.setLong(dispid::DataEncryptionAlgorithm, 3);
         },
         1224,
         "error response for deauthenticate.",
         1231,
         false,
         {}},
        {"deauthenticate unsupported",
         [](AuthenticationPageTest& t) { t.host.fake.setLong(dispid::CapDeviceAuthentication, 0); },
         1224,
         "Not Support.",
         0,
         false,
         {{"deauthenticateDevice", 1, 0}}},
    };
    // Focus moves only show in an active window.
    page.show();
    // The page must be the active window before any hasFocus check can succeed.
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp restores the fake state that earlier arrange steps changed; host.opened is set
        // separately because SetUp leaves it alone.
        SetUp();
        host.opened = true;
        host.results.clear();
        answerer.clearMessages();
        // Every response field gets a length that passes its check (16 digits for 1231 under
        // triple DES, 32 otherwise), so each case fails only on what arrange changes.
        for (int id : {1013, 1230, 1231})
            field(id)->setText(QString(id == 1231 ? 16 : 32, '0'));
        field(1013)->setText(QString::fromStdString(authenticationData));
        c.arrange(*this);
        // Focus starts on button 1225; a case with focus 0 expects it to stay there, so the page
        // must not move focus when its message points at no field.
        button(1225)->setFocus();
        const int dialogsBefore = answerer.dialogsRun();
        if (c.asksForKey)
            acceptKey();
        button(c.pressed)->click();
        EXPECT_EQ(answerer.messages(), QStringList{c.message});
        // Exactly one dialog for the cases that ask for a key, and none otherwise.
        EXPECT_EQ(answerer.dialogsRun() - dialogsBefore, c.asksForKey ? 1 : 0);
        EXPECT_EQ(host.results, c.results);
        // No case may reach a device call; the unsupported cases report result 1 without calling.
        EXPECT_EQ(host.fake.countCalls(dispid::authenticateDevice, CallKind::Method) +
                      host.fake.countCalls(dispid::deauthenticateDevice, CallKind::Method),
                  0);
        if (c.focus) {
            EXPECT_TRUE(field(c.focus)->hasFocus());
        } else {
            EXPECT_TRUE(button(1225)->hasFocus());
        }
    }
}

TEST_F(AuthenticationPageTest, BlanksAroundAResponseAreTrimmed) {
    // Blanks on both sides of the 32 digits are stripped before the length check and the call.
    field(1230)->setText(QString("  %1 ").arg(QString(32, 'A')));
    button(1183)->click();
    ASSERT_EQ(host.fake.countCalls(dispid::authenticateDevice, CallKind::Method), 1);
    EXPECT_EQ(korvane::control::toUtf8(host.fake.calls().back().args[0].toString()),
              std::string(32, 'A'));
}

// Before any authenticate computation the challenge is zeros, so the
// deauthenticate response is that of D = 0.
TEST_F(AuthenticationPageTest, DeauthenticateBeforeAuthenticateUsesAZeroChallenge) {
    // Only the authentication data is set; no authenticate response has been computed on this
    // page.
    field(1013)->setText(QString::fromStdString(authenticationData));
    acceptKey();
    button(1235)->click();
    const Bytes bdk = fromHex(korvane::ui::kDefaultKeyText);
    const Bytes ksn = fromHex(kKsn);
    Bytes key(16);
    korvane::crypto::deriveDataKey(bdk.data(), ksn.data(), korvane::crypto::DukptKeyType::TdesData,
                                   key.data());
    // Seven zero bytes and then 0x01: the deauthenticate block with zero challenge bytes, one
    // triple-DES block without padding.
    const Bytes block = fromHex("0000000000000001");
    EXPECT_EQ(field(1231)->text().toStdString(),
              toHex(opensslCbc("des-ede-cbc", true, xorKey(key, 0x3C), block)));
}
