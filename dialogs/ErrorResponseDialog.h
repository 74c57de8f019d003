#pragma once
// Asks the tester how the control is to resolve an error event: Retry, Clear or
// Continue Input. The caller primes it with the proposed response and the error
// locus and reads response() back however the dialog ended.

#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QRadioButton;

namespace korvane::ui {

class ErrorResponseDialog : public QDialog {
    Q_OBJECT
public:
    enum Id { RetryId = 1041, ClearId = 1042, ContinueInputId = 1043 };

    explicit ErrorResponseDialog(QWidget* parent);

    // The proposed response: 11 to 13 mark their button, 14 or more mark none,
    // 10 or less leave "Clear" marked. The value is handed back unless clicked over.
    void setResponse(int32_t response);
    // Retry can only be chosen for an output-side error (locus 1).
    void setErrorLocus(int32_t locus);

    int32_t response() const { return m_response; }
    // Position of the marked button (0 Retry, 1 Clear, 2 Continue Input) as read
    // when OK was pressed, or -1 when none was marked.
    int selectedIndex() const { return m_selectedIndex; }

    void accept() override;

private:
    void exchangeIn();
    void exchangeOut();

    int m_selectedIndex = 1;
    int32_t m_response;
    int32_t m_errorLocus = 0;
    QButtonGroup* m_group;
};

} // namespace korvane::ui
