#pragma once
// Answers the console's message boxes, dialogs and save-file requests in
// tests, and remembers what was shown.

#include "Prompter.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace korvane::testing {

class TestAnswerer : public ui::Answerer {
public:
    using DialogAnswer = std::function<void(QDialog&)>;

    TestAnswerer() { ui::Prompter::setAnswerer(this); }
    ~TestAnswerer() override { ui::Prompter::setAnswerer(nullptr); }

    // The next dialogs, in order; each answer must finish its dialog.
    void answerNextDialog(DialogAnswer answer) { m_dialogs.push_back(std::move(answer)); }
    // The next save-file request: a path, or nullopt for Cancel.
    void answerNextSave(std::optional<QString> path) {
        m_saves.push_back({path.has_value(), path.value_or(QString())});
    }

    QStringList messages;
    QStringList captions;
    QStringList dialogTypes; // class names of the dialogs run
    std::vector<ui::SaveFileRequest> saveRequests;
    QStringList unansweredTexts;

    bool acknowledgeMessage(const QString& title, const QString& text) override {
        captions << title;
        messages << text;
        return true;
    }
    bool answerDialog(QDialog& dialog) override {
        dialogTypes << QString::fromLatin1(dialog.metaObject()->className());
        if (m_dialogs.empty())
            return false;
        DialogAnswer answer = std::move(m_dialogs.front());
        m_dialogs.pop_front();
        answer(dialog);
        return true;
    }
    std::optional<QString> answerSaveFile(const ui::SaveFileRequest& request,
                                          bool& answered) override {
        saveRequests.push_back(request);
        answered = !m_saves.empty();
        if (!answered)
            return std::nullopt;
        const auto [chosen, path] = m_saves.front();
        m_saves.pop_front();
        if (!chosen)
            return std::nullopt;
        return path;
    }
    // Whether to tick a save dialog's check box; each one asked is recorded.
    bool tickSaveCheckBox = false;
    QStringList saveCheckBoxes;
    bool answerSaveFileCheckBox(const ui::SaveFileRequest& request) override {
        saveCheckBoxes << request.checkBoxText;
        return tickSaveCheckBox;
    }
    void unanswered(const QString& title, const QString& text) override {
        unansweredTexts << (title + QStringLiteral(": ") + text);
    }

private:
    std::deque<DialogAnswer> m_dialogs;
    std::deque<std::pair<bool, QString>> m_saves; // chosen?, path
};

} // namespace korvane::testing
