#pragma once
// The device list file: a root element whose first "Device" child and every
// element after it name a reader ("name") and describe it ("desc").

#include <QString>

#include <string>
#include <vector>

class QComboBox;

namespace korvane::console {

// Entries "name - desc" in document order, each at most kMaxEntryBytes bytes
// (cut at a character boundary). Returns -1 when the file cannot be read or
// parsed or has no root, otherwise the number of entries (0 without "Device").
inline constexpr size_t kMaxEntryBytes = 511;
// problem, when given, receives "file:line: what" for a file that is there but
// malformed (empty for a missing or unreadable one).
int readDeviceEntries(const std::string& fileName, std::vector<std::string>& entries,
                      std::string* problem = nullptr);

// Fills the list, each entry inserted at the top (reverse document order), and
// leaves nothing selected. Returns the count of readDeviceEntries.
int fillDeviceList(const std::string& fileName, QComboBox& list, std::string* problem = nullptr);

// What the tester can do about an empty list (count and problem from
// readDeviceEntries): why, the folder searched, and the sample to copy there
// (empty when none was found).
QString deviceListAdvice(int count, const std::string& problem, const QString& folder,
                         const QString& sample);

// The sample device list installed with the program, or empty.
QString installedSampleDeviceList();

// The logical device name in an entry: the text before its first space, or
// "Invalid Name" when that is empty or there is no space.
std::string deviceNameFromEntry(const std::string& entry);

} // namespace korvane::console
