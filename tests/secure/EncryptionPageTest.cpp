/*
 * Checks the encryption page in three areas: how a refresh shows the reader's encryption
 * capabilities and track data, how a choice in the algorithm list is written back, and how the
 * decrypt button turns encrypted tracks into clear text. swipe sets up a fake reader whose tracks
 * are encrypted with OpenSSL under the DUKPT data key derived from the default key text and kKsn.
 * A decrypt accepted with the default key therefore reproduces kTrack1 and kTrack2. The table in
 * DecryptChecksInOrder also fixes the order of the page's checks: which refuse before the key
 * dialog, which after it, and which track stops the action.
 */
#include "EncryptionPage.h"
#include "Dukpt.h"
#include "KeyEntryDialog.h"
#include "ScriptedAnswerer.h"
#include "SecureTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace dispid = korvane::control::dispid;
using namespace korvane::testing;
using korvane::pages::EncryptionPage;

namespace {

// Reported as AdditionalSecurityInformation, and the KSN every encrypted track in swipe is derived
// from.
const std::string kKsn = "629949012C0000000001";
// The lengths 37 and 30 are the clear lengths swipe reports. Padded to 8-byte blocks they become
// 40 and 32 bytes; padded to 16-byte blocks they become 48 and 32.
const std::string kTrack1 = "%B4111111111111111^TEST/CARD^3012101?"; // L = 37
const std::string kTrack2 = ";4111111111111111=30121011234?";        // L = 30

// Uses EXPECT because gtest's ASSERT can only be used in functions returning void, and this helper
// returns the key.
Bytes dataKey(const std::string& ksnHex, korvane::crypto::DukptKeyType type) {
    const Bytes bdk = fromHex(korvane::ui::kDefaultKeyText);
    const Bytes ksn = fromHex(ksnHex);
    Bytes key(16);
    EXPECT_EQ(korvane::crypto::deriveDataKey(bdk.data(), ksn.data(), type, key.data()),
              korvane::crypto::DataKeyResult::Ok);
    return key;
}

class EncryptionPageTest : public ::testing::Test {
protected:
    // Restores the default key, so a key dialog accepted unchanged uses the key swipe encrypted
    // with.
    void SetUp() override { korvane::ui::setLastKey(korvane::ui::kDefaultKeyText); }

    QLineEdit* field(int id) { return page.findChild<QLineEdit*>(QString::number(id)); }
    QComboBox* list() { return page.findChild<QComboBox*>("1212"); }
    // Track n is shown in field 1216 + n, so tracks 1 to 3 are fields 1217 to 1219.
    QString decrypted(int track) { return field(1216 + track)->text(); }
    void pressDecrypt() { page.findChild<QPushButton*>("1235")->click(); }

    // A reader that swiped kTrack1 and kTrack2 encrypted under the DUKPT key of kKsn.
    void swipe(int32_t algorithm) {
        auto& f = host.fake;
        f.setBool(dispid::DeviceEnabled, true);
        f.setBool(dispid::DecodeData, true);
        f.setLong(dispid::DataEncryptionAlgorithm, algorithm);
        f.setString(dispid::AdditionalSecurityInformation, kKsn);
        // Only algorithm 3 selects AES; 2, and 1 as used by the NONE test, encrypt with triple
        // DES.
        const bool aes = algorithm == 3;
        const Bytes key = dataKey(kKsn, aes ? korvane::crypto::DukptKeyType::AesData
                                            : korvane::crypto::DukptKeyType::TdesData);
        const char* name = aes ? "aes-128-cbc" : "des-ede-cbc";
        const size_t block = aes ? 16 : 8;
        f.setString(dispid::Track1EncryptedData,
                    toHex(opensslCbc(name, true, key, padded(kTrack1, block))));
        // The reported lengths are the clear lengths; the decrypted text equals the unpadded
        // track.
        f.setLong(dispid::Track1EncryptedDataLength, 37);
        f.setString(dispid::Track2EncryptedData,
                    toHex(opensslCbc(name, true, key, padded(kTrack2, block))));
        f.setLong(dispid::Track2EncryptedDataLength, 30);
        // Track 3 is empty with length 0, so decrypt leaves field 1219 untouched.
        f.setString(dispid::Track3EncryptedData, "");
        f.setLong(dispid::Track3EncryptedDataLength, 0);
    }

    // Answers the key dialog with OK on whatever it offers.
    void acceptKey() {
        answerer.onNextDialog(
            [](QDialog& dialog) { dialog.findChild<QPushButton*>("1")->click(); });
    }

    PageTestHost host;
    EncryptionPage page{host, nullptr};
    ScriptedAnswerer answerer;
};

} // namespace

TEST_F(EncryptionPageTest, RefreshShowsCapabilitiesAndRemembersTheHighestBit) {
    // Capability 7 yields three names, and the remembered choice becomes AES, the last of them.
    host.fake.setLong(dispid::CapDataEncryption, 7);
    host.fake.setLong(dispid::DataEncryptionAlgorithm, 2);
    host.fake.setString(dispid::AdditionalSecurityInformation, kKsn);
    host.fake.setBool(dispid::CapTrackDataMasking, true);
    host.fake.setString(dispid::Track1EncryptedData, "ABCD");
    host.fake.setLong(dispid::Track1EncryptedDataLength, 37);
    field(1207)->setText("old");
    page.refresh(kCardUpdate);

    EXPECT_EQ(field(1221)->text(), "MSR_DE_NONE;MSR_DE_3DEA_DUKPT;MSR_DE_AES_DUKPT;");
    ASSERT_EQ(list()->count(), 3);
    EXPECT_EQ(list()->itemText(0), "3DEA");
    EXPECT_EQ(list()->itemText(1), "AES");
    EXPECT_EQ(list()->itemText(2), "NONE");
    EXPECT_EQ(list()->currentText(), "3DEA"); // the reader's value wins the selection
    EXPECT_EQ(page.rememberedChoice(), "AES");
    EXPECT_EQ(field(1229)->text(), QString::fromStdString(kKsn));
    EXPECT_TRUE(page.findChild<QCheckBox*>("1211")->isChecked());
    EXPECT_EQ(field(1207)->text(), "old") << "track data only on an event refresh";

    host.fake.clearCalls();
    list()->setCurrentIndex(1); // AES: the remembered choice, nothing written
    EXPECT_EQ(host.fake.countCalls(dispid::DataEncryptionAlgorithm,
                                   korvane::control::CallKind::PropertyPut),
              0);
    // Picking an entry other than the remembered one writes its value, 2 for 3DEA, exactly once,
    // and that entry becomes the remembered choice.
    list()->setCurrentIndex(0); // 3DEA
    EXPECT_EQ(host.fake.countCalls(dispid::DataEncryptionAlgorithm,
                                   korvane::control::CallKind::PropertyPut),
              1);
    EXPECT_EQ(host.fake.get(dispid::DataEncryptionAlgorithm).toLong(), 2);
    EXPECT_EQ(page.rememberedChoice(), "3DEA");

    field(1217)->setText("x");
    field(1220)->setText("kept");
    // The input refresh reads the algorithm again, now 3 (AES): track 1's length 37 rounds up to
    // 48, and track 2's length shows 0.
    host.fake.setLong(dispid::DataEncryptionAlgorithm, 3);
    page.refresh(kCardInput);
    EXPECT_EQ(field(1207)->text(), "ABCD");
    EXPECT_EQ(field(1222)->text(), "37");
    EXPECT_EQ(field(1213)->text(), "48");
    EXPECT_EQ(field(1214)->text(), "0");
    // The refresh clears the decrypted track fields, while field 1220 keeps its text.
    EXPECT_EQ(field(1217)->text(), "");
    EXPECT_EQ(field(1220)->text(), "kept");
}

TEST_F(EncryptionPageTest, DecryptShowsTheClearTracksUnderBothCiphers) {
    for (int32_t algorithm : {2, 3}) {
        SCOPED_TRACE(algorithm);
        swipe(algorithm);
        // Track 3 has length 0 in swipe, so its field must keep this text.
        field(1219)->setText("untouched");
        acceptKey();
        pressDecrypt();
        EXPECT_TRUE(answerer.messages().isEmpty()) << answerer.messages().join("|").toStdString();
        EXPECT_EQ(decrypted(1), QString::fromStdString(kTrack1));
        EXPECT_EQ(decrypted(2), QString::fromStdString(kTrack2));
        EXPECT_EQ(decrypted(3), "untouched"); // L = 0: not processed
    }
}

TEST_F(EncryptionPageTest, UndecodedDataShowsAsHex) {
    swipe(2);
    // With decoding off, track 1 shows as the hex of its clear bytes.
    host.fake.setBool(dispid::DecodeData, false);
    acceptKey();
    pressDecrypt();
    EXPECT_EQ(decrypted(1), QString::fromStdString(toHex(Bytes(kTrack1.begin(), kTrack1.end()))));
}

TEST_F(EncryptionPageTest, DecryptChecksInOrder) {
    struct Case {
        const char* name;
        std::function<void(PageTestHost&)> arrange;
        QString message; // empty: silent
        bool asksForKey;
        int firstUntouched = 1; // this track and later ones keep their text
    };
    const Case cases[] = {
        {"not opened", [](PageTestHost& h) { h.opened = false; },
         "You must open the device at first!", false},
        {"not enabled", [](PageTestHost& h) { h.fake.setBool(dispid::DeviceEnabled, false); },
         "DeviceEnabled is FALSE!", false},
        {"no track data",
         [](PageTestHost& h) {
             // With every length 0 the action ends silently, even though the security information
             // is also empty; the length check therefore comes first.
             h.fake.setLong(dispid::Track1EncryptedDataLength, 0);
             h.fake.setLong(dispid::Track2EncryptedDataLength, 0);
             h.fake.setString(dispid::AdditionalSecurityInformation, "");
         },
         "", false},
        {"lengths summing below 1",
         [](PageTestHost& h) {
             // INT32_MIN + INT32_MIN + 5 is below 1, so this case also ends without a message or
             // dialog.
             h.fake.setLong(dispid::Track1EncryptedDataLength, INT32_MIN);
             h.fake.setLong(dispid::Track2EncryptedDataLength, INT32_MIN);
             h.fake.setLong(dispid::Track3EncryptedDataLength, 5);
         },
         "", false},
        {"empty security information",
         [](PageTestHost& h) { h.fake.setString(dispid::AdditionalSecurityInformation, ""); },
         "Failed! AdditionalSecurityInformation is empty.", false},
        {"22 characters",
         [](PageTestHost& h) {
             // 22 characters instead of 20 is refused before any key dialog, like the two checks
             // above it.
             h.fake.setString(dispid::AdditionalSecurityInformation, kKsn + "00");
         },
         "Invalid AdditionalSecurityInformation!", false},
        {"algorithm none",
         [](PageTestHost& h) { h.fake.setLong(dispid::DataEncryptionAlgorithm, 1); },
         "EncryptionAlgorithm is MSR_DE_NONE!", true},
        {"counter 0",
         [](PageTestHost& h) {
             // From here on every refusal comes after the key dialog.
             h.fake.setString(dispid::AdditionalSecurityInformation, "629949012C0000000000");
         },
         "Cannot decrypt: KSN counter is 0: it names no transaction key.", true},
        {"counter with 11 one bits",
         [](PageTestHost& h) {
             h.fake.setString(dispid::AdditionalSecurityInformation, "629949012C00000007FF");
         },
         "Cannot decrypt: KSN counter has more than 10 one bits: no reader uses it.", true},
        {"track 1 two digits short",
         [](PageTestHost& h) {
             // Track 1's 37 bytes pad to 40 under triple DES, so 80 hex digits are expected; 78
             // and 82 are both refused.
             h.fake.setString(dispid::Track1EncryptedData, std::string(78, '0'));
         },
         "Track1EncryptedData err!", true},
        {"track 1 two digits long",
         [](PageTestHost& h) {
             h.fake.setString(dispid::Track1EncryptedData, std::string(82, '0'));
         },
         "Track1EncryptedData err!", true},
        {"track 2 wrong",
         [](PageTestHost& h) {
             // Track 2 fails after track 1 was decrypted and shown, hence firstUntouched 2.
             h.fake.setString(dispid::Track2EncryptedData, std::string(8, '0'));
         },
         "Track2EncryptedData err!", true, 2},
        {"track 3 wrong",
         [](PageTestHost& h) { h.fake.setLong(dispid::Track3EncryptedDataLength, 1); },
         "Track3EncryptedData err!", true, 3},
        {"track 1 beyond the buffer",
         [](PageTestHost& h) {
             // 2050 hex digits are 1025 bytes, one over the 1024-byte limit in the message.
             h.fake.setString(dispid::Track1EncryptedData, std::string(2050, '0'));
         },
         "Track1EncryptedData is longer than 1024 bytes!", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case cleared opened; swipe restores the rest of the device state.
        host.opened = true;
        swipe(2);
        c.arrange(host);
        for (int track = 1; track <= 3; ++track)
            field(1216 + track)->setText("before");
        answerer.clearMessages();
        const int dialogsBefore = answerer.dialogsRun();
        if (c.asksForKey)
            acceptKey();
        pressDecrypt();
        EXPECT_EQ(answerer.messages(),
                  c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(answerer.dialogsRun() - dialogsBefore, c.asksForKey ? 1 : 0);
        // A failing track stops the action before any later track is shown.
        for (int track = c.firstUntouched; track <= 3; ++track)
            EXPECT_EQ(decrypted(track), "before") << track;
        // When a later track fails, the tracks before it are already shown in clear.
        if (c.firstUntouched > 1) {
            EXPECT_EQ(decrypted(1), QString::fromStdString(kTrack1));
        }
    }
    // Each armed OK was used, so exactly the cases marked asksForKey opened the dialog.
    EXPECT_TRUE(answerer.unansweredDialogs().isEmpty());
}

TEST_F(EncryptionPageTest, KeyEnteredBeforeTheNoneMessageBecomesTheLastKey) {
    // Algorithm 1 is NONE; the dialog still comes first, and the key typed into field 1237 is kept
    // as the last key, although decrypt then stops.
    swipe(1);
    const QString typed = "00112233445566778899AABBCCDDEEFF";
    answerer.onNextDialog([&typed](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("1237")->setText(typed);
        dialog.findChild<QPushButton*>("1")->click();
    });
    pressDecrypt();
    EXPECT_EQ(answerer.messages(), QStringList{"EncryptionAlgorithm is MSR_DE_NONE!"});
    EXPECT_EQ(korvane::ui::lastKey(), typed);
}

TEST_F(EncryptionPageTest, CancelledKeyEndsSilentlyAndWrongKeyShowsNoClearText) {
    swipe(3);
    // Button "2" cancels the dialog: no message, and no track text changes.
    answerer.onNextDialog([](QDialog& dialog) { dialog.findChild<QPushButton*>("2")->click(); });
    field(1217)->setText("before");
    pressDecrypt();
    EXPECT_TRUE(answerer.messages().isEmpty());
    EXPECT_EQ(decrypted(1), "before");

    answerer.onNextDialog([](QDialog& dialog) {
        // A key of 32 F digits runs the decrypt but shows text that differs from the clear track.
        dialog.findChild<QLineEdit*>("1237")->setText(QString(32, 'F'));
        dialog.findChild<QPushButton*>("1")->click();
    });
    pressDecrypt();
    EXPECT_NE(decrypted(1), QString::fromStdString(kTrack1));
}
