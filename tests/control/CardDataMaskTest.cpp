// The masking rule for card data leaving the program, and how a saved trace
// applies it.

#include "CallTrace.h"
#include "CardDataMask.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace korvane::control;

TEST(CardDataMask, KeepsSixAndFourSentinelsSeparatorsAndLengths) {
    struct Case {
        int track;
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // Decoded, with and without sentinels.
        {0, "%B4111111111111111^TEST/CARD^3012101123400000000?",
         "%B4111110000001111^000000000^0000000000000000000?"},
        {0, "B4111111111111111^TEST/CARD^3012101123400000000",
         "B4111110000001111^000000000^0000000000000000000"},
        {1, ";4111111111111111=30121011234?", ";4111110000001111=00000000000?"},
        {1, "4111111111111111=30121011234", "4111110000001111=00000000000"},
        // Absent expiry and service code: the separators stay.
        {1, "5500005555555559===", "5500000000005559==="},
        // Track 3, with its two-digit format code before the account number
        // and without: never more than six leading digits of it kept.
        {2, ";014111111111111111=724724100000000000030300?",
         ";014111000000001111=000000000000000000000000?"},
        {2, ";4012888888881881=2512?", ";4012880000001881=0000?"},
        // Track 4 has no account number.
        {3, ";12345=678?", ";00000=000?"},
        // A check character after the end sentinel.
        {1, ";4111111111111111=3012?5", ";4111110000001111=0000?0"},
        // A short number shows nothing; an empty track stays empty.
        {1, "1234567890=1", "0000000000=0"},
        {1, "", ""},
        {0, "%?", "%?"},
        // Forms it cannot read as fields (decimal conversion): one field.
        {1, "059052049049049049", "059052000000009049"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        const std::string out = maskTrackData(c.track, c.in);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(out.size(), std::string_view(c.in).size());
        EXPECT_EQ(maskTrackData(c.track, std::u16string(c.in, c.in + out.size())),
                  std::u16string(c.out, c.out + out.size()));
    }
}

TEST(CardDataMask, FieldsOfTheCard) {
    EXPECT_EQ(maskAccountNumber(u"4111111111111111"), u"4111110000001111");
    EXPECT_EQ(maskAccountNumber(u"12345678901"), u"12345608901");
    EXPECT_EQ(maskAccountNumber(u"1234567890"), u"0000000000");
    EXPECT_EQ(maskCardField(u"TEST"), u"0000");
    EXPECT_EQ(maskCardField(u""), u"");
}

TraceEntry entry(TraceKind kind, DispId id, Args args, Value result) {
    TraceEntry e;
    e.kind = kind;
    e.id = id;
    e.args = std::move(args);
    e.result = std::move(result);
    return e;
}

Value str(const char16_t* s) {
    return Value::fromString(s);
}

TEST(CardDataMask, SavedTraceMasksCardPropertiesOnlyUnlessKept) {
    CallTrace trace;
    trace.setClock([] { return 0; });
    trace.add(entry(TraceKind::Get, dispid::Track1Data, {},
                    str(u"B4111111111111111^TEST/CARD^3012101123400000000")));
    trace.add(entry(TraceKind::Get, dispid::Track2Data, {}, str(u"4111111111111111=30121011234")));
    trace.add(entry(TraceKind::Get, dispid::AccountNumber, {}, str(u"4111111111111111")));
    trace.add(entry(TraceKind::Get, dispid::Surname, {}, str(u"CARD")));
    trace.add(entry(TraceKind::Get, dispid::Track2DiscretionaryData, {}, str(u"1234")));
    trace.add(entry(TraceKind::Method, dispid::retrieveCardProperty,
                    {str(u"AccountNumber"), str(u"4111111111111111")}, Value::fromLong(0)));
    trace.add(entry(TraceKind::Method, dispid::retrieveCardProperty,
                    {str(u"FirstName"), str(u"JOHN")}, Value::fromLong(0)));
    trace.add(entry(TraceKind::Get, dispid::DeviceServiceDescription, {},
                    str(u"Service 4111111111111111")));
    trace.add(entry(TraceKind::Get, dispid::Track1DiscretionaryData, {}, Value::fromLong(7)));

    const std::string masked = traceFileText(trace, CardData::Masked);
    for (const char* expected :
         {"Track1Data() = \"B4111110000001111^000000000^0000000000000000000\"",
          "Track2Data() = \"4111110000001111=00000000000\"", "AccountNumber() = \"4111110000001111\"",
          "Surname() = \"0000\"", "Track2DiscretionaryData() = \"0000\"",
          "retrieveCardProperty(\"AccountNumber\", \"4111110000001111\")",
          "retrieveCardProperty(\"FirstName\", \"0000\")",
          // Not card data: as it was.
          "DeviceServiceDescription() = \"Service 4111111111111111\"",
          "Track1DiscretionaryData() = 7"}) {
        EXPECT_NE(masked.find(expected), std::string::npos) << expected << "\n" << masked;
    }
    EXPECT_EQ(masked.find('#'), std::string::npos);
    EXPECT_EQ(std::count(masked.begin(), masked.end(), '\n'), 9);

    const std::string clear = traceFileText(trace, CardData::Clear);
    EXPECT_EQ(clear, std::string(kClearCardDataHeader) + "\n" + traceText(trace));
    // What the window shows is not masked.
    EXPECT_NE(traceText(trace).find("AccountNumber() = \"4111111111111111\""), std::string::npos);
}

} // namespace
