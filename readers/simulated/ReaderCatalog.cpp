#include "ReaderCatalog.h"

#include "CardDeck.h"
#include "SafeText.h"
#include "ReaderAttributes.h"
#include "XmlFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <tinyxml.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include <sys/stat.h>

namespace korvane::readers {

namespace {

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string foldedName(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Positions of a catalog's readers by name (ignoring case), so a services file
// of many readers is applied in linear time.
class ReaderIndex {
public:
    explicit ReaderIndex(ReaderCatalog& catalog) : m_catalog(catalog) {
        for (std::size_t i = 0; i < catalog.readers.size(); ++i)
            m_positions.emplace(foldedName(catalog.readers[i].name), i);
    }
    ReaderConfig* find(std::string_view name) {
        const auto it = m_positions.find(foldedName(name));
        return it == m_positions.end() ? nullptr : &m_catalog.readers[it->second];
    }
    void put(ReaderConfig config) {
        if (ReaderConfig* slot = find(config.name)) {
            *slot = std::move(config);
            return;
        }
        m_positions.emplace(foldedName(config.name), m_catalog.readers.size());
        m_catalog.readers.push_back(std::move(config));
    }

private:
    ReaderCatalog& m_catalog;
    std::unordered_map<std::string, std::size_t> m_positions;
};

bool isHex(std::string_view s, size_t digits) {
    return s.size() == digits && std::all_of(s.begin(), s.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) != 0;
           });
}

ReaderConfig plainReader(const std::string& name) {
    ReaderConfig r;
    r.name = name;
    r.physicalDescription = "Simulated magnetic stripe reader, ISO tracks 1 to 3 and JIS-II";
    r.bdkHex = kDefaultBdk;
    r.initialKsnHex = kDefaultInitialKsn;
    r.deck = builtinDeck();
    return r;
}

// Reads one <Reader> element into config; returns false after adding messages.
bool readReader(const TiXmlElement& e, ReaderConfig& r, const std::string& file,
                const std::string& folder, std::vector<std::string>& messages) {
    bool ok = true;
    auto problem = [&](const std::string& text) {
        messages.push_back(file + ":" + std::to_string(e.Row()) + ": reader \"" + r.name +
                           "\": " + text);
        ok = false;
    };
    std::string deckPath;
    AttributeSetters setters = commonAttributes(r);
    setters.insert({
        {"description",
         [&](const std::string& v) {
             r.physicalDescription = v;
             return std::string();
         }},
        {"controlVersion", numberInto(r.controlVersion, "controlVersion", 1000000, 1999999)},
        {"serviceVersion", numberInto(r.serviceVersion, "serviceVersion", 1000000, 1999999)},
        {"capISO", flagInto(r.capIso, "capISO")},
        {"capJISOne", flagInto(r.capJisOne, "capJISOne")},
        {"capJISTwo", flagInto(r.capJisTwo, "capJISTwo")},
        {"capTransmitSentinels", flagInto(r.capTransmitSentinels, "capTransmitSentinels")},
        {"capPowerReporting", numberInto(r.capPowerReporting, "capPowerReporting", 0, 2)},
        {"capDataEncryption", numberInto(r.capDataEncryption, "capDataEncryption", 1, 7)},
        {"dataEncryptionAlgorithm",
         numberInto(r.defaultEncryptionAlgorithm, "dataEncryptionAlgorithm", 1, 3)},
        {"capTrackDataMasking", flagInto(r.capTrackDataMasking, "capTrackDataMasking")},
        {"capDeviceAuthentication",
         numberInto(r.capDeviceAuthentication, "capDeviceAuthentication", 0, 2)},
        {"sealSentinels", flagInto(r.sealSentinels, "sealSentinels")},
        {"bdk",
         [&](const std::string& v) {
             if (!isHex(v, 32))
                 return std::string("bdk must be 32 hex digits");
             r.bdkHex = v;
             return std::string();
         }},
        {"ksn",
         [&](const std::string& v) {
             if (!isHex(v, 20))
                 return std::string("ksn must be 20 hex digits");
             r.initialKsnHex = v;
             return std::string();
         }},
        {"deck",
         [&](const std::string& v) {
             deckPath = v;
             return std::string();
         }},
    });
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next()) {
        const std::string key = a->Name();
        if (key == "name" || key == "base")
            continue;
        auto it = setters.find(key);
        if (it == setters.end())
            problem("unknown attribute \"" + key + "\"");
        else if (const std::string why = it->second(a->Value()); !why.empty())
            problem(why);
    }
    const int32_t algorithmBit = 1 << (r.defaultEncryptionAlgorithm - 1);
    if ((r.capDataEncryption & algorithmBit) == 0)
        problem("dataEncryptionAlgorithm " + std::to_string(r.defaultEncryptionAlgorithm) +
                " is not among the capDataEncryption bits");
    if (r.capDeviceAuthentication != 0 && !r.isSecure())
        problem("device authentication needs an encrypting reader (capDataEncryption 2 or 4)");
    if (!deckPath.empty()) {
        const QString full =
            QDir(QString::fromStdString(folder)).absoluteFilePath(QString::fromStdString(deckPath));
        if (auto deck = loadDeckFile(full.toStdString(), messages))
            r.deck = std::move(*deck);
        else
            ok = false;
    }
    return ok;
}

DeviceReaderEntry deviceEntry(const TiXmlElement& e, const std::string& file,
                              const std::string& folder) {
    DeviceReaderEntry entry;
    entry.file = file;
    entry.line = e.Row();
    entry.folder = folder;
    for (const TiXmlAttribute* a = e.FirstAttribute(); a; a = a->Next()) {
        const std::string key = a->Name();
        if (key == "name")
            entry.name = a->Value();
        else if (key == "kind")
            entry.kind = a->Value();
        else if (key == "description")
            entry.description = a->Value();
        else if (key == "device")
            entry.device = a->Value();
        else
            entry.attributes[key] = a->Value();
    }
    return entry;
}

} // namespace

const ReaderConfig* ReaderCatalog::find(std::string_view name) const {
    for (const auto& r : readers) {
        if (sameName(r.name, name))
            return &r;
    }
    return nullptr;
}

std::vector<ReaderConfig> builtinReaders() {
    ReaderConfig plain = plainReader("SimMSR");

    ReaderConfig tdes = plainReader("SimSecureTDES");
    tdes.physicalDescription = "Simulated secure reader, DUKPT triple DES, masked clear tracks";
    tdes.capDataEncryption = 0x1 | 0x2;
    tdes.defaultEncryptionAlgorithm = 2;
    tdes.capTrackDataMasking = true;
    tdes.capDeviceAuthentication = 1; // optional

    ReaderConfig aes = plainReader("SimSecureAES");
    aes.physicalDescription = "Simulated secure reader, DUKPT AES-128, masked clear tracks";
    aes.capDataEncryption = 0x1 | 0x2 | 0x4;
    aes.defaultEncryptionAlgorithm = 3;
    aes.capTrackDataMasking = true;
    aes.capDeviceAuthentication = 1;

    return {plain, tdes, aes};
}

std::string servicesFilePath() {
    if (const char* env = std::getenv("KORVANE_SERVICES"))
        return env;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        return {};
    return (folder + QStringLiteral("/TestKorvane/services.xml")).toStdString();
}

bool servicesFileMissing(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

namespace {

void readServicesFile(ReaderCatalog& catalog, const std::string& path, bool required,
                      const DeviceEntryCheck& check) {
    if (servicesFileMissing(path)) {
        if (required)
            catalog.messages.push_back(path + ":0: the services file does not exist");
        return;
    }
    TiXmlDocument doc;
    if (const xml::LoadResult loaded = xml::loadXmlFile(path, doc); !loaded.ok()) {
        catalog.messages.push_back(path + ":" + std::to_string(loaded.row) +
                                   (loaded.status == xml::LoadStatus::Malformed
                                        ? ": not a valid services file: "
                                        : ": cannot read the services file: ") +
                                   loaded.message);
        return;
    }
    const TiXmlElement* root = doc.RootElement();
    if (root == nullptr || std::string(root->Value()) != "Services") {
        catalog.messages.push_back(path + ":1: the root element must be <Services>");
        return;
    }
    // Work on a copy: a file with any error changes nothing.
    ReaderCatalog next = catalog;
    ReaderIndex index(next);
    bool ok = true;
    auto problem = [&](int row, const std::string& text) {
        next.messages.push_back(path + ":" + std::to_string(row) + ": " + text);
        ok = false;
    };
    for (const TiXmlAttribute* a = root->FirstAttribute(); a; a = a->Next()) {
        if (std::string(a->Name()) != "controlVersion") {
            problem(root->Row(), std::string("unknown attribute \"") + a->Name() + "\"");
        } else if (int32_t v = 0;
                   numberInto(v, "controlVersion", 1000000, 1999999)(a->Value()).empty()) {
            next.controlVersion = v;
        } else {
            problem(root->Row(), std::string("controlVersion must be a version number like "
                                             "1013000, not \"") +
                                     a->Value() + "\"");
        }
    }
    const std::string folder = QFileInfo(QString::fromStdString(path)).absolutePath().toStdString();
    // Each name once in a file: otherwise the last would silently win.
    std::unordered_map<std::string, std::pair<std::string, int>> named;
    for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (std::string(e->Value()) != "Reader") {
            problem(e->Row(), std::string("unexpected element <") + e->Value() + ">");
            continue;
        }
        const char* name = e->Attribute("name");
        if (name == nullptr || *name == '\0') {
            problem(e->Row(), "a reader needs a name");
            continue;
        }
        const std::string n = name;
        if (std::any_of(n.begin(), n.end(),
                        [](char c) { return std::isspace(static_cast<unsigned char>(c)); })) {
            problem(e->Row(), "reader name \"" + n + "\" must not contain blanks");
            continue;
        }
        if (const auto [it, added] = named.try_emplace(foldedName(n), n, e->Row()); !added) {
            problem(e->Row(), "reader \"" + n + "\": the name \"" + it->second.first +
                                  "\" is already used at " + path + ":" +
                                  std::to_string(it->second.second) +
                                  " (names compare without case)");
            continue;
        }
        if (e->Attribute("kind") != nullptr) {
            DeviceReaderEntry entry = deviceEntry(*e, path, folder);
            const std::vector<std::string> problems =
                check ? check(entry) : std::vector<std::string>{};
            for (const std::string& text : problems)
                problem(e->Row(), "reader \"" + n + "\": " + text);
            if (problems.empty())
                next.devices.push_back(std::move(entry));
            continue;
        }
        ReaderConfig config;
        const ReaderConfig* existing = index.find(n);
        if (const char* base = e->Attribute("base")) {
            const ReaderConfig* b = index.find(base);
            if (b == nullptr) {
                problem(e->Row(), "reader \"" + n + "\": unknown base reader \"" + base + "\"");
                continue;
            }
            config = *b;
        } else if (existing) {
            config = *existing;
        } else {
            config = plainReader(n);
        }
        config.name = n;
        if (!readReader(*e, config, path, folder, next.messages)) {
            ok = false;
            continue;
        }
        index.put(std::move(config));
    }
    if (ok) {
        catalog = std::move(next);
    } else {
        next.messages.push_back(path + ": the services file was not applied; the built-in "
                                       "readers are available");
        catalog.messages = std::move(next.messages);
    }
}

} // namespace

void applyServicesFile(ReaderCatalog& catalog, const std::string& path, bool required,
                       const DeviceEntryCheck& check) {
    if (path.empty())
        return;
    const std::size_t known = catalog.messages.size();
    readServicesFile(catalog, path, required, check);
    // Messages quote the file's values and its name: a NUL, a control
    // character or a byte that is not UTF-8 is shown, never passed on.
    for (std::size_t i = known; i < catalog.messages.size(); ++i)
        catalog.messages[i] = safeText(catalog.messages[i]);
}

ReaderCatalog loadReaderCatalog(const DeviceEntryCheck& check) {
    ReaderCatalog catalog;
    catalog.readers = builtinReaders();
    applyServicesFile(catalog, servicesFilePath(), std::getenv("KORVANE_SERVICES") != nullptr,
                      check);
    return catalog;
}

} // namespace korvane::readers
