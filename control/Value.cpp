/*
 * Implements Value over a std::variant whose alternative index drives every reader, and adds the
 * UTF-8/UTF-16 conversion that describe uses. Each factory sets exactly one alternative. The
 * readers convert leniently between integer-like and string-like alternatives and dereference the
 * reference alternatives at the moment they are read, so a reference value shows whatever its
 * target holds then. snapshot freezes that by copying the target into an owned value.
 */
#include "Value.h"

#include <cstdio>

namespace korvane::control {

// The trailing "?" covers an enum value outside the six named ones, which a cast can still
// produce.
const char* valueTypeName(ValueType type) {
    switch (type) {
    case ValueType::Empty: return "empty";
    case ValueType::Long: return "long";
    case ValueType::Bool: return "BOOL";
    case ValueType::String: return "string";
    case ValueType::LongRef: return "long&";
    case ValueType::StringRef: return "string&";
    }
    return "?";
}

Value Value::fromLong(int32_t v) {
    Value r;
    r.m_v = v;
    return r;
}
// true is stored as kTrue (-1), not 1, so fromBool(true) compares unequal to fromRawBool(1)
// although both read as true.
Value Value::fromBool(bool v) { return fromRawBool(v ? kTrue : kFalse); }
Value Value::fromRawBool(int16_t raw) {
    Value r;
    r.m_v = BoolBox{raw};
    return r;
}
Value Value::fromString(std::u16string v) {
    Value r;
    r.m_v = std::move(v);
    return r;
}
Value Value::fromLongRef(int32_t* ref) {
    Value r;
    r.m_v = ref;
    return r;
}
Value Value::fromStringRef(std::u16string* ref) {
    Value r;
    r.m_v = ref;
    return r;
}

// The case numbers are the positions of the alternatives in m_v's declaration (0 monostate, 1
// int32_t, 2 BoolBox, 3 string, 4 and 5 pointers); reordering that variant changes this mapping.
ValueType Value::type() const {
    switch (m_v.index()) {
    case 1: return ValueType::Long;
    case 2: return ValueType::Bool;
    case 3: return ValueType::String;
    case 4: return ValueType::LongRef;
    case 5: return ValueType::StringRef;
    default: return ValueType::Empty;
    }
}

int32_t Value::toLong() const {
    if (auto p = std::get_if<int32_t>(&m_v)) return *p;
    if (auto p = std::get_if<BoolBox>(&m_v)) return p->raw;
    // A null LongRef reads as 0 instead of being dereferenced.
    if (auto p = std::get_if<int32_t*>(&m_v)) return *p ? **p : 0;
    return 0;
}

bool Value::toBool() const { return toLong() != 0; }

// A stored Bool keeps its raw value, so raw 1 stays 1; any other alternative is normalised: Long 5
// gives kTrue (-1) and Long 0 gives kFalse.
int16_t Value::rawBool() const {
    if (auto p = std::get_if<BoolBox>(&m_v)) return p->raw;
    return toLong() != 0 ? kTrue : kFalse;
}

std::u16string Value::toString() const {
    if (auto p = std::get_if<std::u16string>(&m_v)) return *p;
    if (auto p = std::get_if<std::u16string*>(&m_v)) return *p ? **p : std::u16string();
    return {};
}

int32_t* Value::longRef() const {
    auto p = std::get_if<int32_t*>(&m_v);
    return p ? *p : nullptr;
}

std::u16string* Value::stringRef() const {
    auto p = std::get_if<std::u16string*>(&m_v);
    return p ? *p : nullptr;
}

Value Value::snapshot() const {
    if (type() == ValueType::LongRef) return fromLong(toLong());
    if (type() == ValueType::StringRef) return fromString(toString());
    return *this;
}

std::string Value::describe() const {
    switch (type()) {
    case ValueType::Empty: return "empty";
    case ValueType::Long: return std::to_string(toLong());
    // The raw value is printed because several nonzero values count as true: raw -1 prints
    // TRUE(-1) and raw 1 prints TRUE(1).
    case ValueType::Bool: return toBool() ? "TRUE(" + std::to_string(rawBool()) + ")" : "FALSE";
    case ValueType::String: return "\"" + toUtf8(toString()) + "\"";
    case ValueType::LongRef: return "&" + std::to_string(toLong());
    case ValueType::StringRef: return "&\"" + toUtf8(toString()) + "\"";
    }
    return "?";
}

// Equality is per alternative: Long 1 differs from Bool raw 1, and two references are equal only
// when they point at the same object, whatever that object contains.
bool operator==(const Value& a, const Value& b) { return a.m_v == b.m_v; }

std::u16string toUtf16(const std::string& utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0 || (c & 0xF0) == 0xE0 || (c & 0xF8) == 0xF0) {
            size_t need = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
            char32_t v = c & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
            bool ok = i + need <= n;
            for (size_t k = 1; ok && k < need; ++k) {
                if ((s[i + k] & 0xC0) != 0x80) ok = false;
                else v = (v << 6) | (s[i + k] & 0x3F);
            }
            // Overlong forms, values above U+10FFFF and encoded surrogates are rejected; on any
            // failure only the lead byte is consumed, so a truncated "\xE2\x82" at the end yields
            // two U+FFFD, one per byte.
            const char32_t minimum = need == 2 ? 0x80 : need == 3 ? 0x800 : 0x10000;
            if (ok && v >= minimum && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                cp = v;
                len = need;
            }
        }
        // Supplementary code points become a surrogate pair: for U+1F600, subtracting 0x10000
        // leaves 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string toUtf8(const std::u16string& utf16) {
    std::string out;
    out.reserve(utf16.size());
    const size_t n = utf16.size();
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = utf16[i];
        // A high surrogate followed by a low one merges into one code point, and both units are
        // consumed; an unpaired surrogate of either kind becomes U+FFFD, written as three bytes.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace korvane::control
