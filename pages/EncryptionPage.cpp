/*
 * Shows a secure reader's encryption properties and encrypted track data, and decrypts tracks 1 to
 * 3 with a DUKPT data key. refresh runs in the Card phase: it rebuilds the algorithm drop-down
 * from the CapDataEncryption bits and selects the control's current algorithm. A later choice in
 * the drop-down is written back through algorithmChosen, where m_rememberedChoice stops a write of
 * the entry already recorded. decrypt checks that the device is open and enabled, takes the KSN
 * from AdditionalSecurityInformation and asks for a base key. It then derives the data key and
 * fills the decrypted fields track by track.
 */
#include "EncryptionPage.h"

#include "Dukpt.h"
#include "Hex.h"
#include "KeyEntryDialog.h"
#include "PageLayout.h"
#include "Prompter.h"
#include "SecureData.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane::pages {

namespace {

// Layout rows in dialog units: e.g. the third encrypted row sits at 34 + 2 * 13 = 60, and the
// third decrypted row at 112 + 26 = 138.
constexpr int kTrackRowY = 34;
constexpr int kDecryptedRowY = 112;
constexpr int kRowStep = 13;

} // namespace

EncryptionPage::EncryptionPage(PageHost& host, QWidget* parent)
    : Page(host, parent), m_keyDialog(new ui::KeyEntryDialog(this)) {
    auto* layout = new PageLayout(this);
    layout->setPageSize(283, 166);

    const Column top{4, 96, 102, 176};
    m_capDataEncryption =
        layout->labelledField(CapDataEncryptionId, QStringLiteral("CapDataEncryption:"), top, 4);
    const Column list{4, 96, 102, 60};
    m_algorithms = layout->labelledList(AlgorithmListId, QStringLiteral("DataEncryptionAlgorithm:"),
                                        list, 19, {}, true);
    m_capTrackDataMasking =
        layout->checkBoxLabelRight(CapTrackDataMaskingId, QStringLiteral("CapTrackDataMasking"),
                                   QRect(176, 20, 10, 10), 90, false);

    // Each track row: its label, a narrow length field, the data field.
    const auto trackRow = [layout](int row, int lengthId, int dataId, const QString& text, int y,
                                   QLineEdit*& length, QLineEdit*& field) {
        // Ids are the track-1 id plus the row, e.g. track 3's cipher length gets 1213 + 2 = 1215.
        length = layout->field(lengthId + row, QRect(102, y, 24, 12));
        field = layout->field(dataId + row, QRect(128, y, 150, 12));
        layout->label(text, QRect(4, y + 2, 96, 8))->setBuddy(field);
    };
    for (int i = 0; i < 4; ++i) {
        trackRow(i, Track1CipherLengthId, Track1EncryptedId,
                 QStringLiteral("Track%1EncryptedData").arg(i + 1), kTrackRowY + i * kRowStep,
                 m_cipherLength[i], m_encrypted[i]);
    }
    m_decrypt = layout->button(DecryptId, QStringLiteral("Decrypt"), QRect(4, 87, 50, 14));
    const Column security{58, 118, 178, 100};
    m_additionalSecurityInformation =
        layout->labelledField(AdditionalSecurityInformationId,
                              QStringLiteral("AdditionalSecurityInformation:"), security, 88);
    for (int i = 0; i < 4; ++i) {
        trackRow(i, Track1DataLengthId, Track1DecryptedId,
                 QStringLiteral("Track%1DecryptedData").arg(i + 1), kDecryptedRowY + i * kRowStep,
                 m_dataLength[i], m_decrypted[i]);
    }

    connect(m_algorithms, &QComboBox::currentIndexChanged, this, &EncryptionPage::algorithmChosen);
    connect(m_decrypt, &QPushButton::clicked, this, &EncryptionPage::decrypt);
}

void EncryptionPage::refresh(const RefreshContext& context) {
    if (context.phase != RefreshPhase::Card)
        return;
    // Rebuilt on every Card pass; removeEntries and selectPosition block signals, so filling the
    // list never calls algorithmChosen.
    m_algorithms->removeEntries();
    const int32_t capability = control().GetCapDataEncryption();
    // Each supported bit adds its entry, selects it and records it, so without a match below the
    // last supported one added stays selected and remembered; e.g. capability 0x6 adds 3DEA and
    // then AES, leaving AES.
    for (int32_t bit : {0x1, 0x2, 0x4}) {
        if (!(capability & bit))
            continue;
        const QString entry = toQString(*algorithmEntry(bit == 0x1   ? kAlgorithmNone
                                                        : bit == 0x2 ? kAlgorithm3Dea
                                                                     : kAlgorithmAes));
        m_algorithms->selectPosition(m_algorithms->addEntry(entry));
        m_rememberedChoice = entry;
    }
    showText(m_capDataEncryption, encryptionCapabilityNames(capability));

    const int32_t algorithm = control().GetDataEncryptionAlgorithm();
    // An algorithm with no entry, or one not in the list, leaves the selection the loop made.
    if (const auto entry = algorithmEntry(algorithm)) {
        const int position = m_algorithms->findText(toQString(*entry));
        if (position >= 0)
            m_algorithms->selectPosition(position);
    }

    showText(m_additionalSecurityInformation, control().GetAdditionalSecurityInformation());
    m_capTrackDataMasking->setChecked(control().GetCapTrackDataMasking());

    if (context.forInput()) {
        auto& c = control();
        showText(m_encrypted[0], c.GetTrack1EncryptedData());
        showText(m_encrypted[1], c.GetTrack2EncryptedData());
        showText(m_encrypted[2], c.GetTrack3EncryptedData());
        showText(m_encrypted[3], c.GetTrack4EncryptedData());
        // Each length is read once and feeds both the data-length field and the derived
        // cipher-length field.
        const int32_t lengths[4] = {
            c.GetTrack1EncryptedDataLength(), c.GetTrack2EncryptedDataLength(),
            c.GetTrack3EncryptedDataLength(), c.GetTrack4EncryptedDataLength()};
        for (int i = 0; i < 4; ++i) {
            showDecimal(m_dataLength[i], lengths[i]);
            // The cipher length is computed from the clear length and the current algorithm, not
            // read from the control.
            m_cipherLength[i]->setText(QString::number(shownCipherLength(lengths[i], algorithm)));
        }
        // Only the three fields that decrypt fills are cleared.
        for (int i = 0; i < 3; ++i)
            m_decrypted[i]->clear();
    }
}

void EncryptionPage::algorithmChosen() {
    const QString text = m_algorithms->currentText();
    // No selection, or the entry already recorded (compared without case), writes nothing.
    if (text.isEmpty() || text.compare(m_rememberedChoice, Qt::CaseInsensitive) == 0)
        return;
    // A name with no algorithm value writes nothing but is still remembered.
    if (const auto value = algorithmValue(text.toStdString()))
        control().SetDataEncryptionAlgorithm(*value);
    m_rememberedChoice = text;
}

void EncryptionPage::decrypt() {
    // The host's open flag is checked before any control read.
    if (!host().openedFlag()) {
        ui::Prompter::message(this, QStringLiteral("You must open the device at first!"));
        return;
    }
    auto& c = control();
    if (!c.GetDeviceEnabled()) {
        ui::Prompter::message(this, QStringLiteral("DeviceEnabled is FALSE!"));
        return;
    }
    // Summed wide: hostile lengths must not wrap into a positive total.
    const int64_t total = int64_t{c.GetTrack2EncryptedDataLength()} +
                          c.GetTrack3EncryptedDataLength() + c.GetTrack1EncryptedDataLength();
    if (total < 1)
        return;

    const std::string security = c.GetAdditionalSecurityInformation();
    if (security.empty()) {
        ui::Prompter::message(this,
                              QStringLiteral("Failed! AdditionalSecurityInformation is empty."));
        return;
    }
    // The hex text must hold exactly two characters per KSN byte; the zeroed buffer is then filled
    // from it.
    if (security.size() != 2 * crypto::kKsnSize) {
        ui::Prompter::message(this, QStringLiteral("Invalid AdditionalSecurityInformation!"));
        return;
    }
    uint8_t ksn[crypto::kKsnSize] = {};
    crypto::hexToBytesLenient(security, ksn, sizeof ksn);

    // Cancelling the key dialog ends the decryption with no message.
    if (m_keyDialog->ask() != QDialog::Accepted)
        return;
    const crypto::SecretBytes<16> bdk = m_keyDialog->keyBytes();

    // The algorithm is read again from the control, not taken from the drop-down.
    const auto cipher = decryptionCipher(c.GetDataEncryptionAlgorithm());
    if (!cipher) {
        ui::Prompter::message(this, QStringLiteral("EncryptionAlgorithm is MSR_DE_NONE!"));
        return;
    }
    crypto::SecretBytes<16> dataKey;
    // The key type follows the cipher: AES selects the AES data key, any other cipher the TDES
    // data key.
    const auto derived = crypto::deriveDataKey(
        bdk.data(), ksn,
        *cipher == Cipher::Aes ? crypto::DukptKeyType::AesData : crypto::DukptKeyType::TdesData,
        dataKey.data());
    // Any result other than Ok ends here with its message, before any track field changes.
    if (derived != crypto::DataKeyResult::Ok) {
        ui::Prompter::message(this,
                              QStringLiteral("Cannot decrypt: %1.")
                                  .arg(QString::fromLatin1(crypto::dataKeyResultMessage(derived))));
        return;
    }

    // Lengths are read again after the dialog and used for each track's decryption.
    const int32_t lengths[3] = {c.GetTrack1EncryptedDataLength(), c.GetTrack2EncryptedDataLength(),
                                c.GetTrack3EncryptedDataLength()};
    // Whether tracks show as text depends on both the algorithm and DecodeData.
    const bool asText = showsDecodedText(c.GetDataEncryptionAlgorithm(), c.GetDecodeData());
    for (int i = 0; i < 3; ++i) {
        // A track with no data is skipped and its field keeps what it showed.
        if (lengths[i] <= 0)
            continue;
        const std::string hex = i == 0   ? c.GetTrack1EncryptedData()
                                : i == 1 ? c.GetTrack2EncryptedData()
                                         : c.GetTrack3EncryptedData();
        const TrackDecryption track =
            decryptTrack(*cipher, dataKey.data(), hex, lengths[i], asText);
        // TooLong and LengthMismatch stop the loop; tracks already done keep their text, e.g. a
        // mismatch on track 2 leaves track 1 shown and track 3 untried.
        if (track.status == TrackDecryption::Status::TooLong) {
            ui::Prompter::message(this,
                                  QStringLiteral("Track%1EncryptedData is longer than %2 bytes!")
                                      .arg(i + 1)
                                      .arg(kDecryptionBufferSize));
            return;
        }
        if (track.status == TrackDecryption::Status::LengthMismatch) {
            ui::Prompter::message(this, QStringLiteral("Track%1EncryptedData err!").arg(i + 1));
            return;
        }
        // Latin-1 maps each byte to one character, so every decrypted byte appears in the field.
        m_decrypted[i]->setText(
            QString::fromLatin1(track.text.data(), static_cast<qsizetype>(track.text.size())));
        m_decrypted[i]->setCursorPosition(0);
    }
}

} // namespace korvane::pages
