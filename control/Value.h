#pragma once
// The value that crosses the dispatch boundary: a 32-bit integer, an automation
// boolean, a UTF-16 string, or a reference to an integer or string that the
// callee may change (in/out arguments and event parameters).

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace korvane::control {

enum class ValueType { Empty, Long, Bool, String, LongRef, StringRef };

const char* valueTypeName(ValueType type);

class Value {
public:
    // Automation booleans: false is 0, true is -1; any nonzero value reads as true.
    static constexpr int16_t kTrue = -1;
    static constexpr int16_t kFalse = 0;

    Value() = default;
    static Value fromLong(int32_t v);
    static Value fromBool(bool v);
    static Value fromRawBool(int16_t raw);
    static Value fromString(std::u16string v);
    static Value fromLongRef(int32_t* ref);
    static Value fromStringRef(std::u16string* ref);

    ValueType type() const;
    bool isEmpty() const { return type() == ValueType::Empty; }

    // Lenient readers: a Long, Bool or LongRef reads as an integer; a String or
    // StringRef as a string. A mismatched type reads as 0 or the empty string.
    int32_t toLong() const;
    bool toBool() const;
    int16_t rawBool() const;
    std::u16string toString() const;

    int32_t* longRef() const;
    std::u16string* stringRef() const;

    // The same value with references replaced by what they point to now.
    Value snapshot() const;
    // A short human-readable form for traces and test failures.
    std::string describe() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    struct BoolBox {
        int16_t raw;
        friend bool operator==(BoolBox a, BoolBox b) { return a.raw == b.raw; }
    };
    std::variant<std::monostate, int32_t, BoolBox, std::u16string, int32_t*, std::u16string*> m_v;
};

using Args = std::vector<Value>;

// UTF-8 (the console's 8-bit strings) to and from UTF-16 (the boundary's strings).
// Malformed input becomes U+FFFD; nothing is dropped silently.
std::u16string toUtf16(const std::string& utf8);
std::string toUtf8(const std::u16string& utf16);

} // namespace korvane::control
