#include "ReaderAttributes.h"

#include <charconv>

namespace korvane::readers {

AttributeSetter flagInto(bool& into, const std::string& name) {
    return [&into, name](const std::string& value) -> std::string {
        if (value == "true" || value == "1")
            into = true;
        else if (value == "false" || value == "0")
            into = false;
        else
            return name + " must be true or false, not \"" + value + "\"";
        return {};
    };
}

AttributeSetter numberInto(int32_t& into, const std::string& name, long low, long high) {
    return [&into, name, low, high](const std::string& value) -> std::string {
        long n = 0;
        const char* end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, n);
        if (value.empty() || error != std::errc() || stop != end || n < low || n > high) {
            if (low == 0 && high == 1)
                return name + " must be 0 or 1, not \"" + value + "\"";
            return name + " must be a number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not \"" + value + "\"";
        }
        into = static_cast<int32_t>(n);
        return {};
    };
}

AttributeSetters commonAttributes(ReaderCapabilities& into) {
    return {{"powerNotify", numberInto(into.initialPowerNotify, "powerNotify", 0, 1)}};
}

void applyCommonAttributes(const std::map<std::string, std::string>& attributes,
                           ReaderCapabilities& into, std::vector<std::string>& problems) {
    for (const auto& [key, setter] : commonAttributes(into)) {
        const auto value = attributes.find(key);
        if (value == attributes.end())
            continue;
        if (std::string problem = setter(value->second); !problem.empty())
            problems.push_back(std::move(problem));
    }
}

std::map<std::string, std::string> ownAttributes(
    const std::map<std::string, std::string>& attributes) {
    ReaderCapabilities unused;
    const AttributeSetters common = commonAttributes(unused);
    std::map<std::string, std::string> own;
    for (const auto& [key, value] : attributes) {
        if (common.count(key) == 0)
            own.emplace(key, value);
    }
    return own;
}

} // namespace korvane::readers
