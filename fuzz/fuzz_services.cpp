// Services files: any bytes as the services file, next to a valid deck file
// and a broken one it may name.
#include "FuzzSupport.h"
#include "ReaderCatalog.h"

using namespace korvane::readers;

namespace {

const std::string kGoodDeck = R"(<Deck><Card name="A" track2=";4111111111111111=3012?"/></Deck>)";
const std::string kBadDeck = R"(<Deck><Card name="B" track2="not digits"/></Deck>)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool decks = [] {
        korvane::fuzz::writeScratch("good.xml", kGoodDeck);
        korvane::fuzz::writeScratch("bad.xml", kBadDeck);
        korvane::fuzz::writeScratch("cards.xml", kGoodDeck);
        return true;
    }();
    (void)decks;
    const std::string path = korvane::fuzz::writeScratch("services.xml", data, size);

    ReaderCatalog catalog;
    catalog.readers = builtinReaders();
    const ReaderCatalog before = catalog;
    applyServicesFile(catalog, path, true);

    // A file is applied whole or not at all; a refusal always says why.
    const bool unchanged = catalog.controlVersion == before.controlVersion &&
                           catalog.readers.size() == before.readers.size();
    if (!catalog.messages.empty()) {
        FUZZ_CHECK(unchanged);
        for (size_t i = 0; i < before.readers.size(); ++i)
            FUZZ_CHECK(catalog.readers[i].name == before.readers[i].name &&
                       catalog.readers[i].deck.size() == before.readers[i].deck.size());
    }
    FUZZ_CHECK(catalog.controlVersion >= 1000000 && catalog.controlVersion <= 1999999);
    for (const ReaderConfig& reader : catalog.readers) {
        FUZZ_CHECK(!reader.name.empty());
        FUZZ_CHECK(reader.bdkHex.size() == 32 && reader.initialKsnHex.size() == 20);
        FUZZ_CHECK(reader.defaultEncryptionAlgorithm >= 1 &&
                   reader.defaultEncryptionAlgorithm <= 3);
        FUZZ_CHECK((reader.capDataEncryption & (1 << (reader.defaultEncryptionAlgorithm - 1))) !=
                   0);
        FUZZ_CHECK(reader.capDeviceAuthentication == 0 || reader.isSecure());
        FUZZ_CHECK(!reader.deck.empty());
        FUZZ_CHECK(catalog.find(reader.name) != nullptr);
    }
    return 0;
}
