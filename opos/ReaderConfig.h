#pragma once
// What a simulated reader is: its name, its capabilities, its keys and its card
// deck. Built-in readers need no file; a services file may add or override them.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::opos {

// One card as encoded on the stripe: the characters between the sentinels of
// each track (track 4 is JIS-II). An empty string means the track is blank.
struct Card {
    std::string name;
    std::array<std::string, 4> tracks;
};

struct ReaderConfig {
    std::string name; // logical device name, no blanks
    std::string physicalDescription;
    int32_t controlVersion = 0; // DeviceControlVersion while open; 0: the control's own
    int32_t serviceVersion = 1013000;

    bool capIso = true;
    bool capJisOne = false;
    bool capJisTwo = true;
    bool capTransmitSentinels = true;
    int32_t capPowerReporting = 1; // OPOS_PR_STANDARD
    int32_t capWritableTracks = 0;

    // Secure readers: CapDataEncryption bits 0x1 / 0x2 / 0x4, the algorithm
    // selected after Open, masking and authentication.
    int32_t capDataEncryption = 0x1;
    int32_t defaultEncryptionAlgorithm = 1;
    bool capTrackDataMasking = false;
    int32_t capDeviceAuthentication = 0; // MSR_DA_*
    std::string bdkHex;                  // 32 hex digits
    std::string initialKsnHex;           // 20 hex digits

    std::vector<Card> deck;

    bool isSecure() const { return (capDataEncryption & ~0x1) != 0; }
};

} // namespace korvane::opos
