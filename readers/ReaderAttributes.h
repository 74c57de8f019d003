#pragma once
// Attribute values of the services file, read one way for every reader,
// simulated or real: a table of setters, one per attribute name, each
// reading its value into place or saying what is wrong with it. Numbers are
// written in decimal; flags as true/false or 1/0.

#include "ReaderSource.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvane::readers {

// Reads a value into its place; returns "" or what is wrong with it.
using AttributeSetter = std::function<std::string(const std::string& value)>;
using AttributeSetters = std::map<std::string, AttributeSetter>;

AttributeSetter flagInto(bool& into, const std::string& name);
AttributeSetter numberInto(int32_t& into, const std::string& name, long low, long high);

// The attributes every reader takes, simulated or real: powerNotify="0|1",
// the PowerNotify its service starts with (a test aid: the console cannot
// set it).
AttributeSetters commonAttributes(ReaderCapabilities& into);

// Applies the common attributes among attributes to into, adding what is
// wrong with them to problems.
void applyCommonAttributes(const std::map<std::string, std::string>& attributes,
                           ReaderCapabilities& into, std::vector<std::string>& problems);
// The other attributes: a kind's own.
std::map<std::string, std::string> ownAttributes(
    const std::map<std::string, std::string>& attributes);

} // namespace korvane::readers
