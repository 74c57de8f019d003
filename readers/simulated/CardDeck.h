#pragma once
// Card decks: the built-in deck (published test card numbers only) and deck
// files in XML:
//   <Deck>
//     <Card name="Visa test card" track1="%B4111...?" track2=";4111...?"/>
//   </Deck>
// Track attributes are optional; sentinels may be given or left out.

#include "ReaderConfig.h"

#include <optional>
#include <string>
#include <vector>

namespace korvane::readers {

std::vector<Card> builtinDeck();

// The deck in the file, or nullopt when the file cannot be read or any card is
// malformed; each problem is added to messages as "file:line: text".
std::optional<std::vector<Card>> loadDeckFile(const std::string& path,
                                              std::vector<std::string>& messages);

} // namespace korvane::readers
