#include "AuthenticationPage.h"

#include "Dukpt.h"
#include "KeyEntryDialog.h"
#include "OposCodes.h"
#include "PageLayout.h"
#include "Prompter.h"
#include "SecureData.h"

#include <QLineEdit>
#include <QPushButton>

namespace korvane::pages {

namespace {
constexpr int32_t kAuthenticationRefused = 205;
constexpr int32_t kDeauthenticationRefused = 206;
} // namespace

AuthenticationPage::AuthenticationPage(PageHost& host, QWidget* parent)
    : Page(host, parent), m_keyDialog(new ui::KeyEntryDialog(this)) {
    auto* layout = new PageLayout(this);
    layout->setPageSize(283, 166);

    const Column top{4, 110, 116, 162};
    m_capability = layout->labelledField(CapDeviceAuthenticationId,
                                         QStringLiteral("CapDeviceAuthentication:"), top, 4);
    m_protocol =
        layout->labelledField(ProtocolId, QStringLiteral("DeviceAuthenticationProtocol:"), top, 19);
    m_authenticated = layout->labelledField(DeviceAuthenticatedId,
                                            QStringLiteral("DeviceAuthenticated:"), top, 34);

    m_retrieve = layout->button(RetrieveId, QStringLiteral("retrieveDeviceAuthenticationData"),
                                QRect(4, 52, 130, 14));
    m_data = layout->field(AuthenticationDataId, QRect(4, 69, 274, 12));

    m_authenticateResponseButton =
        layout->button(AuthenticateResponseButtonId,
                       QStringLiteral("get response for Authenticate"), QRect(4, 88, 120, 14));
    m_authenticateResponse = layout->field(AuthenticateResponseId, QRect(128, 89, 150, 12), true);
    m_authenticateDevice = layout->button(
        AuthenticateDeviceId, QStringLiteral("AuthenticateDevice"), QRect(4, 106, 120, 14));

    m_deauthenticateResponseButton =
        layout->button(DeauthenticateResponseButtonId,
                       QStringLiteral("get response for deauthenticate"), QRect(4, 128, 120, 14));
    m_deauthenticateResponse =
        layout->field(DeauthenticateResponseId, QRect(128, 129, 150, 12), true);
    m_deauthenticateDevice = layout->button(
        DeauthenticateDeviceId, QStringLiteral("DeauthenticateDevice"), QRect(4, 146, 120, 14));

    connect(m_retrieve, &QPushButton::clicked, this, &AuthenticationPage::retrieveData);
    connect(m_authenticateResponseButton, &QPushButton::clicked, this,
            &AuthenticationPage::computeAuthenticateResponse);
    connect(m_authenticateDevice, &QPushButton::clicked, this, &AuthenticationPage::authenticate);
    connect(m_deauthenticateResponseButton, &QPushButton::clicked, this,
            &AuthenticationPage::computeDeauthenticateResponse);
    connect(m_deauthenticateDevice, &QPushButton::clicked, this,
            &AuthenticationPage::deauthenticate);
}

void AuthenticationPage::refresh(const RefreshContext& context) {
    if (context.phase != RefreshPhase::Card)
        return;
    showText(m_capability, capDeviceAuthenticationText(control().GetCapDeviceAuthentication()));
    showText(m_protocol,
             deviceAuthenticationProtocolText(control().GetDeviceAuthenticationProtocol()));
    m_authenticated->setText(control().GetDeviceAuthenticated() ? QStringLiteral("TRUE")
                                                                : QStringLiteral("FALSE"));
    if (context.reason == RefreshReason::Release) {
        m_data->clear();
        m_authenticateResponse->clear();
        m_deauthenticateResponse->clear();
    }
}

bool AuthenticationPage::openedCheck() {
    if (host().openedFlag())
        return true;
    ui::Prompter::message(this, QStringLiteral("You must open the device at first!"));
    return false;
}

bool AuthenticationPage::enabledCheck() {
    if (control().GetDeviceEnabled())
        return true;
    ui::Prompter::message(this, QStringLiteral("DeviceEnabled is FALSE!"));
    return false;
}

bool AuthenticationPage::supportCheck(const char* operation) {
    if (control().GetCapDeviceAuthentication() != 0)
        return true;
    host().resultLine(operation, 1, 0);
    ui::Prompter::message(this, QStringLiteral("Not Support."));
    return false;
}

std::optional<std::string> AuthenticationPage::authenticationData() {
    const QString text = m_data->text();
    if (text.isEmpty()) {
        ui::Prompter::message(this,
                              QStringLiteral("Please retrieve DeviceAuthenticationData first!"));
        m_data->setFocus();
        return std::nullopt;
    }
    if (text.size() != static_cast<qsizetype>(kAuthenticationDataDigits)) {
        ui::Prompter::message(this, QStringLiteral("Invalid DeviceAuthenticationData!"));
        m_data->setFocus();
        return std::nullopt;
    }
    // Anything outside Latin-1 becomes '?', which counts as 0 like any non-digit.
    return text.toLatin1().toStdString();
}

bool AuthenticationPage::deriveKey(const uint8_t* ksn, bool aes, crypto::SecretBytes<16>& dataKey) {
    const crypto::SecretBytes<16> bdk = m_keyDialog->keyBytes();
    const auto derived = crypto::deriveDataKey(
        bdk.data(), ksn, aes ? crypto::DukptKeyType::AesData : crypto::DukptKeyType::TdesData,
        dataKey.data());
    if (derived == crypto::DataKeyResult::Ok)
        return true;
    ui::Prompter::message(this,
                          QStringLiteral("Cannot compute the response: %1.")
                              .arg(QString::fromLatin1(crypto::dataKeyResultMessage(derived))));
    return false;
}

void AuthenticationPage::retrieveData() {
    if (!openedCheck() || !enabledCheck() || !supportCheck("retrieveDeviceAuthenticationData"))
        return;
    std::string reply;
    const int32_t result = control().retrieveDeviceAuthenticationData(reply);
    showText(m_data, reply);
    m_authenticateResponse->clear();
    m_deauthenticateResponse->clear();
    m_authenticateResponseButton->setEnabled(true);
    m_deauthenticateResponseButton->setEnabled(false);
    m_deauthenticateDevice->setEnabled(false);
    host().resultLine("retrieveDeviceAuthenticationData", result, 0);
}

void AuthenticationPage::computeAuthenticateResponse() {
    if (!openedCheck())
        return;
    const auto text = authenticationData();
    if (!text)
        return;
    const auto cipher = authenticationCipher(control().GetDataEncryptionAlgorithm());
    if (!cipher) {
        ui::Prompter::message(this, QStringLiteral("Not Support Encryption."));
        return;
    }
    AuthenticationData parsed = parseAuthenticationData(*text);
    if (m_keyDialog->ask() != QDialog::Accepted)
        return;
    crypto::SecretBytes<16> dataKey;
    if (!deriveKey(parsed.ksn.data(), *cipher == Cipher::Aes, dataKey))
        return;

    // The member takes D only once it is decrypted, so a cancelled or refused
    // computation leaves the previous challenge in place.
    decryptChallenge(*cipher, dataKey.data(), parsed.challenge.data());
    m_challenge = parsed.challenge;
    m_authenticateResponse->setText(
        QString::fromStdString(authenticateResponse(*cipher, dataKey.data(), m_challenge.data())));
    m_deauthenticateResponseButton->setEnabled(true);
}

void AuthenticationPage::computeDeauthenticateResponse() {
    if (!openedCheck())
        return;
    const auto text = authenticationData();
    if (!text)
        return;
    const AuthenticationData parsed = parseAuthenticationData(*text);
    if (m_keyDialog->ask() != QDialog::Accepted)
        return;
    const auto cipher = authenticationCipher(control().GetDataEncryptionAlgorithm());
    if (!cipher) {
        ui::Prompter::message(this, QStringLiteral("Not Support Encryption."));
        return;
    }
    crypto::SecretBytes<16> dataKey;
    if (!deriveKey(parsed.ksn.data(), *cipher == Cipher::Aes, dataKey))
        return;
    m_deauthenticateResponse->setText(QString::fromStdString(
        deauthenticateResponse(*cipher, dataKey.data(), m_challenge.data())));
}

void AuthenticationPage::writeHandshakeResult(const char* operation, int32_t result,
                                              int32_t refusal) {
    using opos_codes::OPOS_E_EXTENDED;
    if (result == refusal) {
        host().resultLine(operation, OPOS_E_EXTENDED, refusal);
    } else if (result == OPOS_E_EXTENDED) {
        // A conforming control refuses with 114 and the reason in ResultCodeExtended.
        host().resultLine(operation, OPOS_E_EXTENDED, control().GetResultCodeExtended());
    } else {
        host().resultLine(operation, result, 0);
    }
}

void AuthenticationPage::authenticate() {
    if (!openedCheck() || !enabledCheck() || !supportCheck("authenticateDevice"))
        return;
    const QString response = m_authenticateResponse->text().trimmed();
    if (response.isEmpty()) {
        ui::Prompter::message(this,
                              QStringLiteral("Please create response for Authenticate first."));
        m_authenticateResponse->setFocus();
        return;
    }
    if (response.size() != 32) {
        ui::Prompter::message(this, QStringLiteral("error response for Authenticate."));
        m_authenticateResponse->setFocus();
        return;
    }
    const int32_t result = control().authenticateDevice(response.toStdString());
    if (result == opos_codes::OPOS_SUCCESS) {
        m_authenticateResponseButton->setEnabled(false);
        m_deauthenticateDevice->setEnabled(true);
    }
    writeHandshakeResult("authenticateDevice", result, kAuthenticationRefused);
}

void AuthenticationPage::deauthenticate() {
    if (!openedCheck() || !enabledCheck() || !supportCheck("deauthenticateDevice"))
        return;
    const QString response = m_deauthenticateResponse->text().trimmed();
    if (response.isEmpty()) {
        ui::Prompter::message(this,
                              QStringLiteral("Please create response for deauthenticate first."));
        m_deauthenticateResponse->setFocus();
        return;
    }
    const int32_t algorithm = control().GetDataEncryptionAlgorithm();
    if (algorithm == kAlgorithmNone) {
        ui::Prompter::message(this, QStringLiteral("Not Support Encryption."));
        return;
    }
    if (static_cast<size_t>(response.size()) != deauthenticateResponseDigits(algorithm)) {
        ui::Prompter::message(this, QStringLiteral("error response for deauthenticate."));
        m_deauthenticateResponse->setFocus();
        return;
    }
    const int32_t result = control().deauthenticateDevice(response.toStdString());
    if (result == opos_codes::OPOS_SUCCESS)
        m_deauthenticateResponseButton->setEnabled(false);
    writeHandshakeResult("deauthenticateDevice", result, kDeauthenticationRefused);
}

} // namespace korvane::pages
