#pragma once
// Encrypted track data of a secure reader and its decryption.

#include "Page.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace korvane::ui {
class KeyEntryDialog;
}

namespace korvane::pages {

class DropDownList;

class EncryptionPage : public Page {
    Q_OBJECT
public:
    enum Id {
        CapDataEncryptionId = 1221,
        AlgorithmListId = 1212,
        CapTrackDataMaskingId = 1211,
        Track1CipherLengthId = 1213, // to 1216
        Track1EncryptedId = 1207,    // to 1210
        DecryptId = 1235,
        AdditionalSecurityInformationId = 1229,
        Track1DataLengthId = 1222, // to 1225
        Track1DecryptedId = 1217,  // to 1220
    };

    EncryptionPage(PageHost& host, QWidget* parent);

    // Card phase: the reader's properties; the track data only for input.
    void refresh(const RefreshContext& context) override;

    // The algorithm name the page last recorded (compared before writing).
    const QString& rememberedChoice() const { return m_rememberedChoice; }

private:
    void algorithmChosen();
    void decrypt();

    ui::KeyEntryDialog* m_keyDialog;
    QString m_rememberedChoice;
    QLineEdit* m_capDataEncryption;
    DropDownList* m_algorithms;
    QCheckBox* m_capTrackDataMasking;
    std::array<QLineEdit*, 4> m_cipherLength{};
    std::array<QLineEdit*, 4> m_encrypted{};
    QPushButton* m_decrypt;
    QLineEdit* m_additionalSecurityInformation;
    std::array<QLineEdit*, 4> m_dataLength{};
    std::array<QLineEdit*, 4> m_decrypted{};
};

} // namespace korvane::pages
