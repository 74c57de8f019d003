#pragma once
// What a serial reader sent, with its card data masked by the one masking rule
// (CardDataMask.h), for recordings written without full card data. The bytes
// are masked as one stream, since a frame may arrive in several chunks, and
// handed back in the chunks they came in. The masked stream decodes as the
// clear one does: framing bytes, sentinels, markers and status bytes stay,
// a frame's check character is computed again (TrackText.h), and digits and
// letters between frames are masked too.

#include "RawInput.h"
#include "SerialSettings.h"

#include <string>
#include <string_view>
#include <vector>

namespace korvane::readers {

std::string maskSerialStream(SerialFraming framing, std::string_view bytes);

// The inputs with their bytes masked as one stream; times and chunks kept.
std::vector<RawInput> maskSerialInputs(SerialFraming framing, std::vector<RawInput> inputs);

} // namespace korvane::readers
