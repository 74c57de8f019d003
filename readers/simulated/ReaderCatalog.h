#pragma once
// The readers the control object can open: the built-in simulated readers,
// plus those of an optional services file that adds or overrides readers.
//
// Services file (XML). Every attribute but name is optional:
//   <Services controlVersion="1013000">
//     <Reader name="LabAES" base="SimSecureAES" description="..."
//             controlVersion="1012000" serviceVersion="1013000"
//             capISO="true" capJISOne="false" capJISTwo="true"
//             capTransmitSentinels="true" capPowerReporting="1"
//             capDataEncryption="7" dataEncryptionAlgorithm="3"
//             capTrackDataMasking="true" capDeviceAuthentication="2"
//             bdk="32 hex digits" ksn="20 hex digits" deck="cards.xml"
//             powerNotify="1" sealSentinels="false"/>
//   </Services>
// A Reader named like an existing one changes it; base copies another reader
// first. A relative deck path is taken from the services file's folder.
//
// A Reader with a kind (wedge, hid, serial) is a real reader:
//   <Reader name="Front" kind="wedge" device="usb:1234:5678" layout="us"/>
// Its kind checks its attributes; it takes the place of a simulated reader of
// the same name.

#include "DeviceReaderEntry.h"
#include "ReaderConfig.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::readers {

inline constexpr const char* kDefaultBdk = "7B21E94C05DA3F86C2907A1D4E6B5F38";
inline constexpr const char* kDefaultInitialKsn = "629949012C0000000000";

struct ReaderCatalog {
    int32_t controlVersion = 1013000; // what DeviceControlVersion answers while closed
    std::vector<ReaderConfig> readers;
    // Real readers, in file order (a later entry of the same name wins).
    std::vector<DeviceReaderEntry> devices;
    // Problems found in the services file or a deck, as "file:line: text".
    std::vector<std::string> messages;

    // By logical device name, ignoring case; nullptr when unknown.
    const ReaderConfig* find(std::string_view name) const;
};

std::vector<ReaderConfig> builtinReaders();

// KORVANE_SERVICES when set, else services.xml in the user's configuration
// folder for TestKorvane.
std::string servicesFilePath();

// The problems of a real reader's entry (unknown kind, bad device, its kind's
// attributes), each a short text; empty when it is good.
using DeviceEntryCheck = std::function<std::vector<std::string>(const DeviceReaderEntry&)>;

// Nothing at path (a dangling link included). A loop of links or a file that
// cannot be read is not missing: reading it says why.
bool servicesFileMissing(const std::string& path);

// Applies a services file. A missing or malformed file leaves the catalog as it
// was and adds a message (a missing file only when required is true). Without
// a check, real readers are taken as written. Messages show what the file
// holds safely (see SafeText.h).
void applyServicesFile(ReaderCatalog& catalog, const std::string& path, bool required,
                       const DeviceEntryCheck& check = {});

// Built-in readers plus the services file, when there is one.
ReaderCatalog loadReaderCatalog(const DeviceEntryCheck& check = {});

} // namespace korvane::readers
