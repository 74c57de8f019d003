#include "DeviceKind.h"

namespace korvane::readers {

ReaderCapabilities defaultCapabilities() {
    ReaderCapabilities caps;
    caps.capIso = true;
    caps.capJisOne = false;
    caps.capJisTwo = false;
    caps.capTransmitSentinels = true;
    caps.capPowerReporting = 1; // OPOS_PR_STANDARD
    caps.capWritableTracks = 0;
    caps.capDataEncryption = 0x1;
    caps.defaultEncryptionAlgorithm = 1;
    caps.capTrackDataMasking = false;
    caps.capDeviceAuthentication = 0;
    return caps;
}

} // namespace korvane::readers
