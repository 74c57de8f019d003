#include "WedgeKind.h"

#include "EvdevChannel.h"
#include "EvemuFormat.h"
#include "KeyboardLayout.h"
#include "KeystrokeMask.h"
#include "WedgeDecoder.h"

#include <charconv>

namespace korvane::readers {

namespace {

constexpr const char* kDefaultLayout = "us";
constexpr int kDefaultGapMs = 250;
constexpr int kMinGapMs = 20;
constexpr int kMaxGapMs = 10000;

std::string attribute(const DeviceReaderEntry& entry, const std::string& name,
                      const std::string& fallback) {
    const auto it = entry.attributes.find(name);
    return it != entry.attributes.end() ? it->second : fallback;
}

bool parseGap(const std::string& text, int& gap) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, gap);
    return !text.empty() && ec == std::errc() && ptr == end && gap >= kMinGapMs && gap <= kMaxGapMs;
}

// A capability bitmap in sysfs: space-separated hex words, any set bit counts.
bool anyBitSet(const std::string& bitmap) {
    for (const char c : bitmap) {
        if (c != '0' && c != ' ' && c != '\n')
            return true;
    }
    return false;
}

int gapOf(const DeviceReaderEntry& entry) {
    int gap = kDefaultGapMs;
    if (!parseGap(attribute(entry, "gapMs", std::to_string(kDefaultGapMs)), gap))
        gap = kDefaultGapMs;
    return gap;
}

class WedgeKind : public DeviceKind {
public:
    explicit WedgeKind(std::shared_ptr<LayoutCache> layouts) : m_layouts(std::move(layouts)) {}

    std::string name() const override { return "wedge"; }
    std::string subsystem() const override { return "input"; }

    std::vector<std::string> check(const DeviceReaderEntry& entry) const override {
        std::vector<std::string> problems;
        for (const auto& [key, value] : entry.attributes) {
            if (key == "layout") {
                std::string error;
                if (!m_layouts->get(value, error))
                    problems.push_back(error);
            } else if (key == "gapMs") {
                int gap = 0;
                if (!parseGap(value, gap))
                    problems.push_back("gapMs \"" + value +
                                       "\" must be a whole number of"
                                       " milliseconds from " +
                                       std::to_string(kMinGapMs) + " to " +
                                       std::to_string(kMaxGapMs));
            } else {
                problems.push_back("unknown attribute \"" + key +
                                   "\" (a wedge reader takes layout, gapMs and powerNotify)");
            }
        }
        return problems;
    }

    ReaderCapabilities capabilities(const DeviceReaderEntry& entry) const override {
        ReaderCapabilities caps = defaultCapabilities();
        caps.physicalDescription = "USB keyboard-wedge magnetic stripe reader (layout " +
                                   attribute(entry, "layout", kDefaultLayout) + ")";
        return caps;
    }

    std::unique_ptr<InputDecoder> makeDecoder(const DeviceReaderEntry& entry) const override {
        std::string error;
        auto layout = KeyboardLayout::create(
            m_layouts->get(attribute(entry, "layout", kDefaultLayout), error));
        if (!layout) // check() let it pass; the machine changed since: plain US
            layout = KeyboardLayout::create(m_layouts->get(kDefaultLayout, error));
        return std::make_unique<WedgeDecoder>(std::move(layout), gapOf(entry));
    }

    std::unique_ptr<DeviceChannel> makeChannel(const DeviceReaderEntry&) const override {
        return std::make_unique<EvdevChannel>();
    }

    const RecordingFormat& recordingFormat() const override { return m_format; }

    std::vector<RawInput> maskCardData(const DeviceReaderEntry& entry,
                                       std::vector<RawInput> inputs) const override {
        return maskKeystrokes(attribute(entry, "layout", kDefaultLayout), gapOf(entry), inputs);
    }

    std::string permissionHint() const override {
        return "Input devices are readable by root and the input group only. Either add "
               "yourself to that group (sudo usermod -aG input $USER, then log out and in "
               "again) or install the udev rule packaging/udev/70-korvane-card-readers.rules "
               "into /etc/udev/rules.d/ (then sudo udevadm control --reload and replug the "
               "reader).";
    }

    // An event node that reports keys: a keyboard, as a wedge reader is.
    bool recognise(const DeviceFacts& facts, AttachedDevice& device) const override {
        if (facts.node().rfind("/dev/input/event", 0) != 0)
            return false;
        device.name = facts.parentAttribute("name");
        return anyBitSet(facts.parentAttribute("capabilities/key")) ||
               facts.property("ID_INPUT_KEY") == "1" || facts.property("ID_INPUT_KEYBOARD") == "1";
    }
    std::string listTitle() const override {
        return "Input devices with keys (keyboard-wedge readers, kind=\"wedge\")";
    }
    std::string devicesNoun() const override { return "input devices with keys"; }
    std::string nodesText() const override { return "/dev/input/event*"; }
    std::string heldText() const override { return "grabbed: other windows get none of its keys"; }

private:
    std::shared_ptr<LayoutCache> m_layouts;
    EvemuFormat m_format;
};

} // namespace

std::unique_ptr<DeviceKind> makeWedgeKind(std::shared_ptr<LayoutCache> layouts) {
    return std::make_unique<WedgeKind>(layouts ? std::move(layouts)
                                               : std::make_shared<LayoutCache>());
}

} // namespace korvane::readers
