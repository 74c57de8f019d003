#pragma once
// What a HID report descriptor says about input reports: the size of the
// largest one, counted from Report Size x Report Count of every Input item per
// report ID, plus the report ID byte when the device numbers its reports.
// Header-only and pure, so the device finder (which lists hidraw devices with
// their report size) and the hidraw channel share it without a link cycle.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

namespace korvane::readers::hid {

struct InputReportSizes {
    bool usesReportIds = false;
    // Largest input report in bytes as read from hidraw (ID byte included).
    int largest = 0;
    // Malformed descriptor (truncated item, pop without push, ...); the sizes
    // counted up to the fault are kept.
    bool malformed = false;
};

inline InputReportSizes walkReportDescriptor(std::string_view descriptor) {
    struct Globals {
        uint32_t reportSize = 0;
        uint32_t reportCount = 0;
        uint32_t reportId = 0;
    };
    // The kernel refuses descriptors above 4096 bytes; counts stay in range.
    constexpr size_t kMaxPushDepth = 16;
    constexpr uint64_t kMaxBits = 1u << 24;

    InputReportSizes out;
    Globals globals;
    std::vector<Globals> stack;
    std::map<uint32_t, uint64_t> bitsPerId;

    size_t at = 0;
    while (at < descriptor.size()) {
        const auto prefix = static_cast<uint8_t>(descriptor[at]);
        if (prefix == 0xFE) { // long item: size, tag, data; carries nothing we count
            if (at + 3 > descriptor.size()) {
                out.malformed = true;
                break;
            }
            const size_t length = static_cast<uint8_t>(descriptor[at + 1]);
            if (at + 3 + length > descriptor.size()) {
                out.malformed = true;
                break;
            }
            at += 3 + length;
            continue;
        }
        const size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + 1 + size > descriptor.size()) {
            out.malformed = true;
            break;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(descriptor[at + 1 + i])) << (8 * i);
        at += 1 + size;

        const int type = (prefix >> 2) & 3;
        const int tag = prefix >> 4;
        if (type == 1) { // global
            switch (tag) {
            case 7:
                globals.reportSize = value;
                break;
            case 8:
                globals.reportId = value;
                out.usesReportIds = true;
                break;
            case 9:
                globals.reportCount = value;
                break;
            case 10:
                if (stack.size() >= kMaxPushDepth) {
                    out.malformed = true;
                    break;
                }
                stack.push_back(globals);
                break;
            case 11:
                if (stack.empty()) {
                    out.malformed = true;
                    break;
                }
                globals = stack.back();
                stack.pop_back();
                break;
            default:
                break;
            }
        } else if (type == 0 && tag == 8) { // main: Input
            uint64_t& bits = bitsPerId[globals.reportId];
            bits = std::min<uint64_t>(kMaxBits, bits + uint64_t{globals.reportSize} *
                                                           uint64_t{globals.reportCount});
        }
    }
    uint64_t largestBits = 0;
    for (const auto& [id, bits] : bitsPerId)
        largestBits = std::max(largestBits, bits);
    if (largestBits > 0)
        out.largest = static_cast<int>((largestBits + 7) / 8) + (out.usesReportIds ? 1 : 0);
    return out;
}

} // namespace korvane::readers::hid
