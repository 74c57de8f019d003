// The device list file (Names.xml in the working folder): any bytes.
#include "DeviceList.h"
#include "FuzzSupport.h"

using namespace korvane::console;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = korvane::fuzz::writeScratch("Names.xml", data, size);
    std::vector<std::string> entries{"left over"};
    const int count = readDeviceEntries(path, entries);
    FUZZ_CHECK(count >= -1);
    FUZZ_CHECK(count == -1 ? entries.empty() : entries.size() == static_cast<size_t>(count));
    for (const std::string& entry : entries) {
        FUZZ_CHECK(entry.size() <= kMaxEntryBytes);
        const std::string name = deviceNameFromEntry(entry);
        FUZZ_CHECK(name == "Invalid Name" ||
                   (!name.empty() && name.find(' ') == std::string::npos));
    }
    // The entry itself may come from anywhere the list holds text.
    (void)deviceNameFromEntry(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
