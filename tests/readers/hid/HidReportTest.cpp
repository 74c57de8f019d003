#include "HidReport.h"
#include "HidDecoder.h"
#include "ReportBuilder.h"

#include "Dukpt.h"
#include "Hex.h"
#include "SecureData.h"

#include <gtest/gtest.h>

using namespace korvane::readers;
using namespace korvane::readers::testing;
namespace crypto = korvane::crypto;
namespace pages = korvane::pages;

namespace {

std::string between(const std::string& withSentinels) {
    return withSentinels.substr(1, withSentinels.size() - 2);
}

// What the Encryption page shows for a sealed track: the data key of the KSN
// from the BDK, then the page's own track decryption.
std::string decryptAsThePageDoes(const CardRead::Sealed& sealed, size_t t,
                                 const std::string& bdkHex = kTestBdk) {
    const auto bdk = crypto::hexToBytesLenient(bdkHex);
    uint8_t ksn[crypto::kKsnSize] = {};
    crypto::hexToBytesLenient(sealed.ksnHex, ksn, sizeof ksn);
    crypto::SecretBytes<16> key;
    EXPECT_EQ(crypto::deriveDataKey(bdk.data(), ksn, crypto::DukptKeyType::TdesData, key.data()),
              crypto::DataKeyResult::Ok);
    const auto cipher = pages::decryptionCipher(pages::kAlgorithm3Dea);
    const auto track =
        pages::decryptTrack(*cipher, key.data(), sealed.cipherHex[t], sealed.clearLengths[t], true);
    EXPECT_EQ(track.status, pages::TrackDecryption::Status::Ok);
    return track.text;
}

} // namespace

TEST(HidPlainReportTest, TracksBetweenTheirSentinels) {
    const std::string report = plainReport({{{kTrack1}, {kTrack2}, {kTrack3}}});
    const DecodedSwipe swipe = parseHidReport(HidFormat::Plain337, report);
    EXPECT_FALSE(swipe.read.failed);
    EXPECT_TRUE(swipe.problem.empty());
    EXPECT_EQ(swipe.read.tracksRead, 0x7u);
    EXPECT_EQ(swipe.read.tracks[0], between(kTrack1));
    EXPECT_EQ(swipe.read.tracks[1], between(kTrack2));
    EXPECT_EQ(swipe.read.tracks[2], between(kTrack3));
    for (const TrackError e : swipe.read.errors)
        EXPECT_EQ(e, TrackError::None);
    EXPECT_FALSE(swipe.read.sealed.has_value());
    EXPECT_EQ(swipe.rawText.size(), 2 * 337u);
    EXPECT_EQ(swipe.rawText.substr(0, 14), "0000002F241700"); // statuses, lengths 47 36 23, type
}

TEST(HidPlainReportTest, EachTrackFailureHasItsCode) {
    struct Case {
        const char* what;
        PlainTrack track2;
        uint32_t tracksRead;
        TrackError error;
    };
    const Case cases[] = {
        {"not on the card", {""}, 0x5, TrackError::None},
        {"decode status with data", {kTrack2, 1}, 0x7, TrackError::Parity},
        {"decode status without data", {"", 0x04}, 0x7, TrackError::Start},
        {"length beyond the field", {kTrack2, 0, 111}, 0x7, TrackError::End},
        {"largest length", {kTrack2, 0, 255}, 0x7, TrackError::End},
        {"no start sentinel", {"4111111111111111=2512?"}, 0x7, TrackError::Start},
        {"track 1's sentinel on track 2", {"%4111=2512?"}, 0x7, TrackError::Start},
        {"no end sentinel", {";4111111111111111=2512"}, 0x7, TrackError::End},
        {"cut short by its length", {kTrack2, 0, 10}, 0x7, TrackError::End},
        {"only a start sentinel", {";"}, 0x7, TrackError::End},
        {"letters on track 2", {";4111ABC=2512?"}, 0x7, TrackError::Parity},
        {"a sentinel inside", {";4111;2512?"}, 0x7, TrackError::Parity},
        {"control character",
         {std::string(";41\x01"
                      "1=2512?")},
         0x7,
         TrackError::Parity},
        {"empty between sentinels", {";?"}, 0x7, TrackError::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DecodedSwipe swipe =
            parseHidReport(HidFormat::Plain337, plainReport({{{kTrack1}, c.track2, {kTrack3}}}));
        EXPECT_FALSE(swipe.read.failed);
        EXPECT_EQ(swipe.read.tracksRead, c.tracksRead);
        EXPECT_EQ(swipe.read.errors[1], c.error);
        if (c.error != TrackError::None) {
            EXPECT_TRUE(swipe.read.tracks[1].empty());
        }
        // The other tracks are read all the same.
        EXPECT_EQ(swipe.read.tracks[0], between(kTrack1));
        EXPECT_EQ(swipe.read.errors[0], TrackError::None);
        EXPECT_EQ(swipe.read.tracks[2], between(kTrack3));
    }
}

TEST(HidPlainReportTest, TrackThreeStartsWithAnyOfItsSentinels) {
    for (const std::string& track3 : {std::string("+0123456789?"), std::string(";0123456789?"),
                                      std::string("%ANY TEXT 123?")}) {
        SCOPED_TRACE(track3);
        const DecodedSwipe swipe =
            parseHidReport(HidFormat::Plain337, plainReport({{{""}, {""}, {track3}}}));
        EXPECT_EQ(swipe.read.tracksRead, 0x4u);
        EXPECT_EQ(swipe.read.errors[2], TrackError::None);
        EXPECT_EQ(swipe.read.tracks[2], between(track3));
    }
}

TEST(HidPlainReportTest, NothingFoundIsABlankCard) {
    const DecodedSwipe swipe = parseHidReport(HidFormat::Plain337, std::string(337, '\0'));
    EXPECT_FALSE(swipe.read.failed);
    EXPECT_EQ(swipe.read.tracksRead, 0x7u);
    for (size_t t = 0; t < 3; ++t)
        EXPECT_EQ(swipe.read.errors[t], TrackError::Start);
    EXPECT_EQ(swipe.read.errors[3], TrackError::None);
}

TEST(HidReportTest, AWrongSizeFailsTheReadAndSaysWhy) {
    struct Case {
        HidFormat format;
        size_t size;
    };
    const Case cases[] = {
        {HidFormat::Plain337, 0},    {HidFormat::Plain337, 1},     {HidFormat::Plain337, 336},
        {HidFormat::Plain337, 339},  {HidFormat::Plain337, 887},   {HidFormat::Secure887, 337},
        {HidFormat::Secure887, 855}, {HidFormat::Secure887, 859},  {HidFormat::Secure887, 886},
        {HidFormat::Secure887, 889}, {HidFormat::Secure887, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const DecodedSwipe swipe = parseHidReport(c.format, std::string(c.size, '\x01'));
        EXPECT_TRUE(swipe.read.failed);
        EXPECT_EQ(swipe.read.tracksRead, 0u);
        EXPECT_NE(swipe.problem.find("a report of " + std::to_string(c.size) + " bytes"),
                  std::string::npos)
            << swipe.problem;
        EXPECT_NE(swipe.problem.find(hidFormatName(c.format)), std::string::npos);
        EXPECT_EQ(swipe.rawText.size(), 2 * c.size);
    }
}

TEST(HidReportTest, AReportIdByteInFrontIsDropped) {
    const std::string plain = plainReport({{{kTrack1}, {kTrack2}, {""}}});
    const DecodedSwipe withId = parseHidReport(HidFormat::Plain337, "\x01" + plain);
    EXPECT_FALSE(withId.read.failed);
    EXPECT_EQ(withId.read.tracks[0], between(kTrack1));
    EXPECT_EQ(withId.rawText.substr(0, 2), "01"); // shown as received

    SecureSwipe s;
    s.clear = {kTrack1, kTrack2, ""};
    for (const bool shortForm : {false, true}) {
        s.shortForm = shortForm;
        const DecodedSwipe secure = parseHidReport(HidFormat::Secure887, "\x02" + secureReport(s));
        EXPECT_FALSE(secure.read.failed) << secure.problem;
        ASSERT_TRUE(secure.read.sealed.has_value());
        EXPECT_EQ(decryptAsThePageDoes(*secure.read.sealed, 1), kTrack2);
    }
}

TEST(HidSecureReportTest, MaskedTracksShownSealedTracksDecryptOnTheEncryptionPage) {
    SecureSwipe s;
    s.clear = {kTrack1, kTrack2, kTrack3};
    for (const bool shortForm : {false, true}) {
        SCOPED_TRACE(shortForm ? "856 bytes" : "887 bytes");
        s.shortForm = shortForm;
        const std::string report = secureReport(s);
        ASSERT_EQ(report.size(), shortForm ? 856u : 887u);
        const DecodedSwipe swipe = parseHidReport(HidFormat::Secure887, report);
        EXPECT_FALSE(swipe.read.failed) << swipe.problem;
        EXPECT_EQ(swipe.read.tracksRead, 0x7u);
        EXPECT_EQ(swipe.read.tracks[0], "B411111******1111^SMITH/JOHN^2512101*********");
        EXPECT_EQ(swipe.read.tracks[1], "4111110000001111=25121010000000000");
        EXPECT_EQ(swipe.read.tracks[2], between(kTrack3));

        ASSERT_TRUE(swipe.read.sealed.has_value());
        const CardRead::Sealed& sealed = *swipe.read.sealed;
        EXPECT_EQ(sealed.ksnHex, "FFFF9876543210E00001");
        const std::string clear[] = {kTrack1, kTrack2, kTrack3};
        for (size_t t = 0; t < 3; ++t) {
            SCOPED_TRACE(t + 1);
            EXPECT_EQ(sealed.clearLengths[t], static_cast<int32_t>(clear[t].size()));
            EXPECT_EQ(sealed.cipherHex[t].size(), 2 * ((clear[t].size() + 7) / 8 * 8));
            EXPECT_EQ(sealed.cipherHex[t].find_first_not_of("0123456789ABCDEF"), std::string::npos);
            // The cipher covers the track with its sentinels.
            EXPECT_EQ(decryptAsThePageDoes(sealed, t), clear[t]);
        }
        EXPECT_TRUE(sealed.cipherHex[3].empty());
    }
}

TEST(HidSecureReportTest, AnotherKeyDoesNotDecrypt) {
    SecureSwipe s;
    s.clear = {"", kTrack2, ""};
    s.ksnHex = "FFFF9876543210E00002";
    const DecodedSwipe swipe = parseHidReport(HidFormat::Secure887, secureReport(s));
    ASSERT_TRUE(swipe.read.sealed.has_value());
    EXPECT_EQ(swipe.read.sealed->ksnHex, "FFFF9876543210E00002");
    EXPECT_EQ(decryptAsThePageDoes(*swipe.read.sealed, 1), kTrack2);
    EXPECT_NE(decryptAsThePageDoes(*swipe.read.sealed, 1, "00112233445566778899AABBCCDDEEFF"),
              kTrack2);
}

TEST(HidSecureReportTest, FailedTracksAndDisagreeingLengthsSealNothing) {
    using namespace hidlayout;
    SecureSwipe s;
    s.clear = {kTrack1, kTrack2, kTrack3};
    s.status = {0, 2, 0};
    std::string report = secureReport(s);
    // Track 3: the clear length does not fit the padded cipher length.
    report[kClearLengthsAt + 2] = 9;
    const DecodedSwipe swipe = parseHidReport(HidFormat::Secure887, report);
    EXPECT_EQ(swipe.read.tracksRead, 0x7u);
    EXPECT_EQ(swipe.read.errors[0], TrackError::None);
    EXPECT_EQ(swipe.read.errors[1], TrackError::Parity);
    EXPECT_EQ(swipe.read.errors[2], TrackError::End);
    EXPECT_TRUE(swipe.read.tracks[1].empty());
    EXPECT_TRUE(swipe.read.tracks[2].empty());
    ASSERT_TRUE(swipe.read.sealed.has_value());
    EXPECT_FALSE(swipe.read.sealed->cipherHex[0].empty());
    EXPECT_TRUE(swipe.read.sealed->cipherHex[1].empty());
    EXPECT_TRUE(swipe.read.sealed->cipherHex[2].empty());

    // A cipher length beyond its field, or not whole blocks.
    for (const uint8_t bad : {uint8_t{120}, uint8_t{255}, uint8_t{45}}) {
        std::string r = secureReport(SecureSwipe{{kTrack1, "", ""}});
        r[3] = static_cast<char>(bad);
        const DecodedSwipe d = parseHidReport(HidFormat::Secure887, r);
        EXPECT_EQ(d.read.errors[0], TrackError::End) << int{bad};
        EXPECT_FALSE(d.read.sealed.has_value());
    }
}

TEST(HidSecureReportTest, ClearLengthsLeftEmptyComeFromTheMaskedTrack) {
    using namespace hidlayout;
    std::string report = secureReport(SecureSwipe{{"", kTrack2, ""}});
    report[kClearLengthsAt + 1] = 0;
    const DecodedSwipe swipe = parseHidReport(HidFormat::Secure887, report);
    ASSERT_TRUE(swipe.read.sealed.has_value());
    EXPECT_EQ(swipe.read.sealed->clearLengths[1], static_cast<int32_t>(kTrack2.size()));
    EXPECT_EQ(decryptAsThePageDoes(*swipe.read.sealed, 1), kTrack2);
}

TEST(HidSecureReportTest, UnencryptedAndEmptyReports) {
    using namespace hidlayout;
    std::string report = secureReport(SecureSwipe{{kTrack1, kTrack2, ""}});
    report[3] = report[4] = 0; // the reader did not encrypt
    const DecodedSwipe swipe = parseHidReport(HidFormat::Secure887, report);
    EXPECT_FALSE(swipe.read.sealed.has_value());
    EXPECT_EQ(swipe.read.tracksRead, 0x3u);
    EXPECT_EQ(swipe.read.tracks[1], "4111110000001111=25121010000000000");

    const DecodedSwipe blank = parseHidReport(HidFormat::Secure887, std::string(887, '\0'));
    EXPECT_EQ(blank.read.tracksRead, 0x7u);
    EXPECT_EQ(blank.read.errors[0], TrackError::Start);
    EXPECT_FALSE(blank.read.sealed.has_value());
}

TEST(HidDecoderTest, OneReportOneSwipeInTheFormatConfigured) {
    std::vector<DecodedSwipe> swipes;
    const InputDecoder::Emit emit = [&](DecodedSwipe s) { swipes.push_back(std::move(s)); };
    HidDecoder plain(HidFormat::Plain337);
    RawInput input;
    input.bytes = plainReport({{{kTrack1}, {kTrack2}, {""}}});
    plain.feed(input, emit);
    plain.feed(input, emit);
    EXPECT_EQ(plain.pendingTimeoutMs(), -1);
    ASSERT_EQ(swipes.size(), 2u);
    EXPECT_EQ(swipes[1].read.tracks[1], between(kTrack2));

    // A secure reader configured as plain: each report fails whole, and says so.
    swipes.clear();
    input.bytes = secureReport(SecureSwipe{{kTrack1, "", ""}});
    plain.feed(input, emit);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_TRUE(swipes[0].read.failed);
    EXPECT_NE(swipes[0].problem.find("887 bytes"), std::string::npos);

    swipes.clear();
    HidDecoder secure(HidFormat::Secure887);
    secure.feed(input, emit);
    RawInput event; // an input event carries no report
    event.type = 1;
    secure.feed(event, emit);
    ASSERT_EQ(swipes.size(), 1u);
    EXPECT_TRUE(swipes[0].read.sealed.has_value());
}
