#include "TrackFormat.h"

#include <algorithm>
#include <cctype>

namespace korvane::readers {

namespace {

struct TrackRule {
    char start;
    char end;
    unsigned char first; // lowest allowed character; also the raw-value base
    unsigned char last;
    size_t maxContent;
    bool rawIsCode; // JIS-II: raw values are the character codes
};

// ISO 7811 and JIS-II character sets; the maximum content excludes sentinels and LRC.
constexpr TrackRule kRules[kTrackCount] = {
    {'%', '?', 0x20, 0x5F, 76, false},
    {';', '?', 0x30, 0x3F, 37, false},
    {';', '?', 0x30, 0x3F, 104, false},
    {'\x7F', '\x7F', 0x20, 0x7E, 69, true},
};

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

// Digits, or the fill character of a masked account number.
bool isAccountNumber(std::string_view s) {
    return !s.empty() && s.size() <= 19 && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '*';
    });
}

} // namespace

std::string checkTrackContent(int track, std::string_view content) {
    const TrackRule& r = kRules[track];
    if (content.size() > r.maxContent)
        return "longer than " + std::to_string(r.maxContent) + " characters";
    for (size_t i = 0; i < content.size(); ++i) {
        const auto c = static_cast<unsigned char>(content[i]);
        if (c < r.first || c > r.last || c == static_cast<unsigned char>(r.start) ||
            c == static_cast<unsigned char>(r.end)) {
            return "character " + std::to_string(i + 1) + " (code " + std::to_string(c) +
                   ") is not allowed on track " + std::to_string(track + 1);
        }
    }
    return {};
}

std::string stripSentinels(int track, std::string_view text) {
    const TrackRule& r = kRules[track];
    if (!text.empty() && text.front() == r.start)
        text.remove_prefix(1);
    if (!text.empty() && text.back() == r.end)
        text.remove_suffix(1);
    return std::string(text);
}

std::string deliverTrack(int track, std::string_view content, bool sentinels, bool decode) {
    const TrackRule& r = kRules[track];
    std::string out;
    if (content.empty())
        return out;
    if (sentinels)
        out += r.start;
    out += content;
    if (sentinels)
        out += r.end;
    if (!decode && !r.rawIsCode) {
        for (char& c : out)
            c = static_cast<char>(static_cast<unsigned char>(c) - r.first);
    }
    return out;
}

std::u16string binaryConvert(std::string_view bytes, int32_t conversion) {
    std::u16string out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        switch (conversion) {
        case 1:
            out += static_cast<char16_t>(0x30 + (b >> 4));
            out += static_cast<char16_t>(0x30 + (b & 0x0F));
            break;
        case 2:
            out += static_cast<char16_t>(u'0' + b / 100);
            out += static_cast<char16_t>(u'0' + (b / 10) % 10);
            out += static_cast<char16_t>(u'0' + b % 10);
            break;
        default:
            out += static_cast<char16_t>(b);
            break;
        }
    }
    return out;
}

std::string maskTrack(int track, std::string_view content) {
    std::string out(content);
    if (track == 2) {
        // ISO 4909: a two-digit format code, then the account number up to '='.
        const size_t panEnd = out.find('=');
        if (out.size() < 2 || panEnd == std::string::npos || panEnd < 2)
            return out;
        for (size_t i = 2 + 6; i + 4 < panEnd; ++i)
            out[i] = '0';
        return out;
    }
    if (track > 2)
        return out; // track 4 carries no account number
    const char fill = track == 0 ? '*' : '0';
    size_t panBegin = (track == 0 && !out.empty() && out[0] == 'B') ? 1 : 0;
    const char separator = track == 0 ? '^' : '=';
    const size_t panEnd = out.find(separator, panBegin);
    if (panEnd == std::string::npos)
        return out;
    for (size_t i = panBegin + 6; i + 4 < panEnd; ++i)
        out[i] = fill;
    // Discretionary data follows the expiry date and service code.
    size_t dataBegin = panEnd + 1;
    if (track == 0) {
        const size_t nameEnd = out.find('^', dataBegin);
        if (nameEnd == std::string::npos)
            return out;
        dataBegin = nameEnd + 1;
    }
    for (size_t i = dataBegin + 7; i < out.size(); ++i)
        out[i] = fill;
    return out;
}

namespace {

struct AfterAccount {
    std::string expirationDate;
    std::string serviceCode;
    std::string discretionary;
};

// Expiry (YYMM) and service code follow the name (track 1) or the account
// number (track 2); either may be absent, each marked by a field separator
// instead, and the discretionary data is the rest.
AfterAccount splitAfterAccount(std::string_view rest, char separator) {
    AfterAccount a;
    size_t at = 0;
    if (at < rest.size() && rest[at] == separator) {
        ++at;
    } else {
        a.expirationDate = std::string(rest.substr(at, 4));
        at = std::min(rest.size(), at + 4);
    }
    if (at < rest.size() && rest[at] == separator) {
        ++at;
    } else {
        a.serviceCode = std::string(rest.substr(at, 3));
        at = std::min(rest.size(), at + 3);
    }
    a.discretionary = std::string(rest.substr(at));
    return a;
}

bool parseTrack1(std::string_view t, ParsedCard& p) {
    if (t.size() < 2 || t[0] != 'B')
        return false;
    const size_t s1 = t.find('^');
    if (s1 == std::string_view::npos)
        return false;
    const size_t s2 = t.find('^', s1 + 1);
    if (s2 == std::string_view::npos)
        return false;
    const std::string_view pan = t.substr(1, s1 - 1);
    if (!isAccountNumber(pan))
        return false;
    p.accountNumber = std::string(pan);
    // Name: SURNAME[ SUFFIX]/FIRST[ MIDDLE][.TITLE]
    const std::string_view name = t.substr(s1 + 1, s2 - s1 - 1);
    const size_t slash = name.find('/');
    std::string_view left = slash == std::string_view::npos ? name : name.substr(0, slash);
    std::string_view right =
        slash == std::string_view::npos ? std::string_view() : name.substr(slash + 1);
    const std::string leftTrim = trim(left);
    const size_t blank = leftTrim.find(' ');
    if (blank != std::string::npos) {
        p.surname = trim(std::string_view(leftTrim).substr(0, blank));
        p.suffix = trim(std::string_view(leftTrim).substr(blank + 1));
    } else {
        p.surname = leftTrim;
    }
    const size_t dot = right.find('.');
    if (dot != std::string_view::npos) {
        p.title = trim(right.substr(dot + 1));
        right = right.substr(0, dot);
    }
    const std::string rightTrim = trim(right);
    const size_t blank2 = rightTrim.find(' ');
    if (blank2 != std::string::npos) {
        p.firstName = trim(std::string_view(rightTrim).substr(0, blank2));
        p.middleInitial = trim(std::string_view(rightTrim).substr(blank2 + 1));
    } else {
        p.firstName = rightTrim;
    }
    AfterAccount after = splitAfterAccount(t.substr(s2 + 1), '^');
    p.expirationDate = std::move(after.expirationDate);
    p.serviceCode = std::move(after.serviceCode);
    p.track1Discretionary = std::move(after.discretionary);
    return true;
}

bool parseTrack2(std::string_view t, ParsedCard& p, bool fields) {
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    const std::string_view pan = t.substr(0, eq);
    if (!isAccountNumber(pan))
        return false;
    AfterAccount after = splitAfterAccount(t.substr(eq + 1), '=');
    if (fields) {
        p.accountNumber = std::string(pan);
        p.expirationDate = std::move(after.expirationDate);
        p.serviceCode = std::move(after.serviceCode);
    }
    p.track2Discretionary = std::move(after.discretionary);
    return true;
}

} // namespace

ParsedCard parseIsoCard(std::string_view track1, std::string_view track2) {
    ParsedCard p;
    const bool t1 = parseTrack1(track1, p);
    const bool t2 = parseTrack2(track2, p, !t1);
    p.valid = t1 || t2;
    return p;
}

} // namespace korvane::readers
