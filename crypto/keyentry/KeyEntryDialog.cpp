/*
 * Prompts for a 32-hex-digit key, checks it on OK and converts it to 16 bytes. The program-wide
 * last key lives in one function-local static: ask() reads it to fill the edit and writes it only
 * after an accepted OK, so a cancelled dialog leaves it unchanged. accept() validates the text and
 * keeps the dialog open on bad input, and keyBytes() works from the text that accept() stored.
 */
#include "KeyEntryDialog.h"

#include "DialogLayout.h"
#include "Hex.h"
#include "Prompter.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace korvane::ui {

namespace {
QString& lastKeyStore() {
    // Built on the first call from the default text; every later call shares this one string.
    static QString key = QString::fromLatin1(kDefaultKeyText);
    return key;
}

bool isHexDigit(QChar c) {
    // ASCII ranges only, upper or lower case.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}
} // namespace

QString lastKey() {
    return lastKeyStore();
}
void setLastKey(const QString& key) {
    lastKeyStore() = key;
}

KeyEntryDialog::KeyEntryDialog(QWidget* parent)
    : QDialog(parent), m_keyText(QString::fromLatin1(kDefaultKeyText)),
      m_edit(new QLineEdit(this)) {
    setWindowTitle(QStringLiteral("Input Key"));
    const DialogUnits du(font());
    fixDialogFrame(this, du, 190, 58, true);

    auto* label = new QLabel(QStringLiteral("Key:"), this);
    placeAt(label, du, 7, 12, 20, 8);
    label->setBuddy(m_edit);

    m_edit->setObjectName(QString::number(KeyEditId));
    // The edit stops taking input at 32 characters, so accept() only has to catch shorter text.
    m_edit->setMaxLength(kKeyLength);
    placeAt(m_edit, du, 30, 10, 153, 12);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    placeAt(ok, du, 38, 36, 50, 14);
    connect(ok, &QPushButton::clicked, this, &KeyEntryDialog::accept);

    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    placeAt(cancel, du, 102, 36, 50, 14);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int KeyEntryDialog::ask() {
    m_keyText = lastKey();
    m_edit->setText(m_keyText);
    // Selected so that the first keystroke replaces the whole key.
    m_edit->selectAll();
    m_edit->setFocus();
    const int result = Prompter::run(*this);
    if (result == QDialog::Accepted)
        setLastKey(m_keyText);
    return result;
}

crypto::SecretBytes<16> KeyEntryDialog::keyBytes() const {
    crypto::SecretBytes<16> bytes;
    QByteArray latin = m_keyText.toLatin1();
    crypto::parseHexStrict(std::string_view(latin.constData(), static_cast<size_t>(latin.size())),
                           bytes.data(), bytes.size());
    // Scrubs the temporary Latin-1 copy once the bytes are parsed.
    crypto::secureWipe(latin.data(), static_cast<size_t>(latin.size()));
    return bytes;
}

void KeyEntryDialog::accept() {
    m_keyText = m_edit->text();
    // A wrong length keeps the typed text in the edit for correcting, while a bad character below
    // clears it.
    if (m_keyText.size() != kKeyLength) {
        Prompter::message(this,
                          QStringLiteral("Please input the key again,character length is 32"));
        return;
    }
    for (QChar c : m_keyText) {
        if (!isHexDigit(c)) {
            Prompter::message(this, QStringLiteral("Please input the key again,character range is "
                                                   "0-9,A-F,a-f."));
            m_keyText.clear();
            m_edit->clear();
            return;
        }
    }
    QDialog::accept();
}

} // namespace korvane::ui
