#include "CardDeck.h"

#include "TrackFormat.h"
#include "XmlFile.h"

#include <tinyxml.h>

namespace korvane::readers {

std::vector<Card> builtinDeck() {
    // Account numbers are the card schemes' published test numbers.
    return {
        {"Visa test card",
         {"B4111111111111111^TEST/CARD^3012101123400000000", "4111111111111111=30121011234", "",
          ""}},
        {"Mastercard test card",
         {"B5555555555554444^PUBLIC JR/JOHN Q.MR^2812101000000000000",
          "5555555555554444=2812101000000000", "", ""}},
        {"American Express test card",
         {"B378282246310005^SAMPLE/ANNA^2909201000000", "378282246310005=2909201000000", "", ""}},
        {"Discover test card, three tracks",
         {"B6011111111111117^EXAMPLE/MAX M^2706101000000000000",
          "6011111111111117=2706101000000000",
          "016011111111111117=724724100000000000030300000000040400099010=0000000000", ""}},
        {"JCB test card, track 2 only", {"", "3530111333300000=2611101000000000", "", ""}},
        {"JIS-II test card", {"", "", "", "KORVANE JIS-II TEST CARD 0001"}},
    };
}

std::optional<std::vector<Card>> loadDeckFile(const std::string& path,
                                              std::vector<std::string>& messages) {
    TiXmlDocument doc;
    if (const xml::LoadResult loaded = xml::loadXmlFile(path, doc); !loaded.ok()) {
        messages.push_back(path + ":" + std::to_string(loaded.row) + ": " +
                           (loaded.status == xml::LoadStatus::Malformed
                                ? "not a valid card deck: " + loaded.message
                            : loaded.status == xml::LoadStatus::CannotOpen
                                ? "cannot open the card deck: " + loaded.message
                                : "cannot read the card deck: " + loaded.message));
        return std::nullopt;
    }
    const TiXmlElement* root = doc.RootElement();
    if (root == nullptr || std::string(root->Value()) != "Deck") {
        messages.push_back(path + ":1: the root element must be <Deck>");
        return std::nullopt;
    }
    std::vector<Card> cards;
    bool ok = true;
    auto problem = [&](const TiXmlElement* e, const std::string& text) {
        messages.push_back(path + ":" + std::to_string(e->Row()) + ": " + text);
        ok = false;
    };
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::string(e->Value()) != "Card") {
            problem(e, std::string("unexpected element <") + e->Value() + ">");
            continue;
        }
        Card card;
        bool anyTrack = false;
        for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            const std::string key = a->Name();
            if (key == "name") {
                card.name = a->Value();
                continue;
            }
            if (key.size() == 6 && key.rfind("track", 0) == 0 && key[5] >= '1' && key[5] <= '4') {
                const int t = key[5] - '1';
                card.tracks[t] = stripSentinels(t, a->Value());
                const std::string why = checkTrackContent(t, card.tracks[t]);
                if (!why.empty())
                    problem(e, "card \"" + card.name + "\", " + key + ": " + why);
                anyTrack = anyTrack || !card.tracks[t].empty();
                continue;
            }
            problem(e, "unknown attribute \"" + key + "\"");
        }
        if (card.name.empty())
            problem(e, "a card needs a name");
        else if (!anyTrack)
            problem(e, "card \"" + card.name + "\" has no track data");
        cards.push_back(std::move(card));
    }
    if (ok && cards.empty()) {
        messages.push_back(path + ":" + std::to_string(root->Row()) + ": the deck holds no card");
        return std::nullopt;
    }
    if (!ok)
        return std::nullopt;
    return cards;
}

} // namespace korvane::readers
