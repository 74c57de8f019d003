#pragma once
// What a keyboard-wedge reader typed, with its card data masked by the one
// masking rule (CardDataMask.h), for recordings written without full card
// data. The keys are read as the decoder reads them (the reader's layout,
// its modifiers, its lines), each line's text is masked as text
// (maskTrackText), and a key whose character changes is replaced by keys
// that type the new one in the same state: a keypad digit for a digit (the
// decoder reads keypad digits as digits whatever the layout and NumLock say),
// else a key of the layout, with Shift pressed or released around it when
// only that reaches the character. Scan codes (EV_MSC) are left out, since
// they name the keys. The masked keys decode into the same lines, tracks,
// lengths and errors.

#include "RawInput.h"

#include <string_view>
#include <vector>

namespace korvane::readers {

// layout as in the services file; gapMs the pause that ends a line.
std::vector<RawInput> maskKeystrokes(std::string_view layout, int gapMs,
                                     const std::vector<RawInput>& inputs);

} // namespace korvane::readers
