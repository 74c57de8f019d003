#pragma once
// The MSR data properties of one read: filled just before a DataEvent (or a
// per-track ErrorEvent) is delivered, cleared by ClearInputProperties.

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace korvane::opos {

struct DataProperties {
    std::array<std::u16string, 4> tracks;
    std::u16string track1Discretionary, track2Discretionary;
    std::u16string accountNumber, expirationDate, firstName, middleInitial, surname, suffix, title,
        serviceCode;
    std::u16string cardType, cardPropertyList;
    std::map<std::string, std::u16string> cardProperties;
    std::u16string additionalSecurityInformation;
    std::array<std::u16string, 4> encrypted;
    std::array<int32_t, 4> encryptedLength{};
};

} // namespace korvane::opos
