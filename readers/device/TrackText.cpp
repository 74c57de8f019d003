#include "TrackText.h"

namespace korvane::readers {

CardRead splitTrackText(std::string_view /*text*/) {
    return {};
}

} // namespace korvane::readers
