#pragma once
// The device list file: a root element whose first "Device" child and every
// element after it name a reader ("name") and describe it ("desc").

#include <string>
#include <vector>

class QComboBox;

namespace korvane::console {

// Entries "name - desc" in document order, each at most kMaxEntryBytes bytes
// (cut at a character boundary). Returns -1 when the file cannot be read or
// parsed or has no root, otherwise the number of entries (0 without "Device").
inline constexpr size_t kMaxEntryBytes = 511;
int readDeviceEntries(const std::string& fileName, std::vector<std::string>& entries);

// Fills the list, each entry inserted at the top (reverse document order), and
// leaves nothing selected. Returns the count of readDeviceEntries.
int fillDeviceList(const std::string& fileName, QComboBox& list);

// The logical device name in an entry: the text before its first space, or
// "Invalid Name" when that is empty or there is no space.
std::string deviceNameFromEntry(const std::string& entry);

} // namespace korvane::console
