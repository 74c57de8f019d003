#pragma once
// The one seam through which the program shows message boxes, runs modal
// dialogs and asks for a file name to save to. Interactively it uses Qt's own
// dialogs; tests and unattended scripts install an Answerer instead, which
// answers each dialog as it opens, so nothing can block waiting for a person.

#include <QString>

#include <functional>
#include <optional>

class QDialog;
class QWidget;

namespace korvane::ui {

enum class MessageIcon { None, Exclamation, Error };

struct SaveFileRequest {
    QString defaultName;      // e.g. "TestKorvane"
    QString defaultExtension; // added when the typed name has none, e.g. "txt"
    QString filter;           // e.g. "Text file(*.txt) (*.txt)"
    bool confirmOverwrite = true;
    // A check box under the file name when not empty, unticked at first.
    QString checkBoxText = {};

    // A text file (.txt) named defaultName unless the tester types another,
    // with the overwrite question: what every save of the console asks for.
    static SaveFileRequest textFile(const QString& defaultName) {
        return {defaultName, QStringLiteral("txt"), QStringLiteral("Text file(*.txt)"), true, {}};
    }
};

// Answers dialogs instead of a person. Each member is asked when such a dialog
// opens; it returns false when it has no answer, which fails the run.
class Answerer {
public:
    virtual ~Answerer() = default;
    // A message box was shown (title, text). Return false if it was unexpected.
    virtual bool acknowledgeMessage(const QString& title, const QString& text) = 0;
    // A modal dialog is open (not shown on screen). Drive it (click, type) so
    // that it finishes; return false when there is no answer for it.
    virtual bool answerDialog(QDialog& dialog) = 0;
    // A save-file dialog: the chosen path, or nullopt for Cancel. Return false
    // through 'answered' when there is no answer.
    virtual std::optional<QString> answerSaveFile(const SaveFileRequest& request,
                                                  bool& answered) = 0;
    // The check box of a save-file dialog that has one, asked after a path
    // was chosen: ticked or not. Answerers that never tick it keep this default.
    virtual bool answerSaveFileCheckBox(const SaveFileRequest& request) {
        (void)request;
        return false;
    }
    // An open-file dialog (its filter): the chosen path, or nullopt for Cancel.
    // Answerers that never expect one keep this default: no answer.
    virtual std::optional<QString> answerOpenFile(const QString& filter, bool& answered) {
        (void)filter;
        answered = false;
        return std::nullopt;
    }
    // Called when a dialog opened with no answer or did not finish; the dialog
    // is then treated as cancelled.
    virtual void unanswered(const QString& title, const QString& text) = 0;
};

class Prompter {
public:
    // The answerer used from now on (not owned); nullptr restores the real dialogs.
    static void setAnswerer(Answerer* answerer);
    static Answerer* answerer();

    // A message box with the application's name as caption and an OK button.
    // detail, when given, is shown under the text (what to do about it); answerers
    // see the text only, so scripts compare what the console's own message says.
    static void message(QWidget* owner, const QString& text, MessageIcon icon = MessageIcon::None,
                        const QString& detail = {});
    // Runs the dialog modally and returns its result code (QDialog::Accepted or
    // Rejected). Under an answerer, a dialog left open counts as rejected.
    static int run(QDialog& dialog);
    // The path chosen in a save-file dialog, or nullopt when cancelled; with
    // the request's check box, whether it was ticked goes to checkBoxTicked.
    static std::optional<QString> saveFileName(QWidget* owner, const SaveFileRequest& request,
                                               bool* checkBoxTicked = nullptr);
    // The existing file chosen in an open-file dialog, or nullopt when cancelled.
    static std::optional<QString> openFileName(QWidget* owner, const QString& filter);

    // The caption of every message box: the executable's base name.
    static QString caption();
};

} // namespace korvane::ui
