#pragma once
// The device-authentication handshake of a secure reader.

#include "Page.h"
#include "Wipe.h"

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace korvane::ui {
class KeyEntryDialog;
}

namespace korvane::pages {

class AuthenticationPage : public Page {
    Q_OBJECT
public:
    enum Id {
        CapDeviceAuthenticationId = 1030,
        ProtocolId = 1226,
        DeviceAuthenticatedId = 1227,
        RetrieveId = 1225,
        AuthenticationDataId = 1013,
        AuthenticateResponseButtonId = 1234,
        AuthenticateResponseId = 1230,
        AuthenticateDeviceId = 1183,
        DeauthenticateResponseButtonId = 1235,
        DeauthenticateResponseId = 1231,
        DeauthenticateDeviceId = 1224,
    };

    AuthenticationPage(PageHost& host, QWidget* parent);

    // Card phase: the authentication properties; after a Release the
    // handshake fields are emptied too.
    void refresh(const RefreshContext& context) override;

private:
    void retrieveData();
    void computeAuthenticateResponse();
    void computeDeauthenticateResponse();
    void authenticate();
    void deauthenticate();

    bool openedCheck();
    bool enabledCheck();
    bool supportCheck(const char* operation);
    // The authentication data as typed, or nothing after its message.
    std::optional<std::string> authenticationData();
    // Ends with a message for a result the derivation refuses.
    bool deriveKey(const uint8_t* ksn, bool aes, crypto::SecretBytes<16>& dataKey);
    void writeHandshakeResult(const char* operation, int32_t result, int32_t refusal);

    ui::KeyEntryDialog* m_keyDialog;
    // D: the clear challenge of the last authenticate computation; zeros before.
    crypto::SecretBytes<16> m_challenge;
    QLineEdit* m_capability;
    QLineEdit* m_protocol;
    QLineEdit* m_authenticated;
    QPushButton* m_retrieve;
    QLineEdit* m_data;
    QPushButton* m_authenticateResponseButton;
    QLineEdit* m_authenticateResponse;
    QPushButton* m_authenticateDevice;
    QPushButton* m_deauthenticateResponseButton;
    QLineEdit* m_deauthenticateResponse;
    QPushButton* m_deauthenticateDevice;
};

} // namespace korvane::pages
