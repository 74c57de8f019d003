#pragma once
// Asks the tester for the 16-byte base derivation key as 32 hex digits. Every
// opening starts from the last key accepted anywhere in the program, so the key
// is typed once per run.

#include "Wipe.h"

#include <QDialog>
#include <QString>

class QLineEdit;

namespace korvane::ui {

inline constexpr const char* kDefaultKeyText = "7B21E94C05DA3F86C2907A1D4E6B5F38";

// The process-wide last key (starts as kDefaultKeyText).
QString lastKey();
void setLastKey(const QString& key);

class KeyEntryDialog : public QDialog {
    Q_OBJECT
public:
    enum Id { KeyEditId = 1237 };
    static constexpr int kKeyLength = 32;

    explicit KeyEntryDialog(QWidget* parent = nullptr);

    // Opens the dialog modally with the last key in the edit. On OK the typed
    // key becomes the last key. Returns QDialog::Accepted or Rejected.
    int ask();

    // The key text as validated by the last OK.
    const QString& keyText() const { return m_keyText; }
    // The key text as 16 bytes, the first digit of a pair the high half. Only
    // meaningful after ask() returned Accepted.
    crypto::SecretBytes<16> keyBytes() const;

    // Validates the edit: stays open with a message unless it holds 32 hex digits.
    void accept() override;

private:
    QString m_keyText;
    QLineEdit* m_edit;
};

} // namespace korvane::ui
