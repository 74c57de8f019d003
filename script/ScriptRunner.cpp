#include "ScriptRunner.h"

#include "AtomicFile.h"
#include "ControlFinder.h"
#include "Quoting.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>

#include <optional>
#include <regex>

namespace korvane::script {

namespace {

inline constexpr const char* kDeviceListName = "1197";

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// What a field shows, as "expect field" compares it.
std::optional<QString> fieldValue(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->isCheckable())
            return button->isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked");
        return withoutAccelerators(button->text());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* edit = qobject_cast<QTextEdit*>(widget))
        return edit->toPlainText();
    if (auto* list = qobject_cast<QComboBox*>(widget))
        return list->currentIndex() < 0 ? QString() : list->currentText();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget))
        return spin->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    return std::nullopt;
}

// Selects an entry as a person does with the mouse: the selection changes
// (when it differs) and the list reports the entry as activated.
void chooseEntry(QComboBox& list, int index) {
    list.setCurrentIndex(index);
    emit list.activated(index);
    emit list.textActivated(list.itemText(index));
}

QStringList entries(const QComboBox& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << quoted(list.itemText(i));
    return out;
}

// The report line around position pos, without its line end.
QString reportLineAt(const std::string& report, std::size_t pos) {
    const std::size_t begin = report.rfind('\n', pos);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    std::size_t to = report.find('\n', pos);
    if (to == std::string::npos)
        to = report.size();
    if (to > from && report[to - 1] == '\r')
        --to;
    return qs(report.substr(from, to - from));
}

} // namespace

ScriptRunner::ScriptRunner(ScriptHost& host) : m_host(host), m_previous(ui::Prompter::answerer()) {
    ui::Prompter::setAnswerer(&m_answerer);
    m_answerer.onFailure([this] {
        if (m_waitLoop != nullptr)
            m_waitLoop->quit();
    });
}

ScriptRunner::~ScriptRunner() {
    ui::Prompter::setAnswerer(m_previous);
}

RunOutcome ScriptRunner::run(const Script& script) {
    for (const Command& command : script.commands) {
        QString failure = execute(command);
        settle();
        // A dialog without an answer outweighs what the command itself saw.
        if (!m_answerer.failure().isEmpty())
            failure = m_answerer.failure();
        if (!failure.isEmpty()) {
            return {false, command.line, qs(command.text) + QStringLiteral(": ") + failure};
        }
    }
    // A script of answers alone still brings the dialog up, as a session would.
    m_host.mainDialog();
    settle();
    if (!m_answerer.failure().isEmpty()) {
        const int line = script.commands.empty() ? 0 : script.commands.back().line;
        return {false, line, m_answerer.failure()};
    }
    if (!m_answerer.pending().empty()) {
        const Command& unused = m_answerer.pending().front();
        return {false, unused.line,
                qs(unused.text) + QStringLiteral(": no dialog took this answer by the end of the "
                                                 "script")};
    }
    return {};
}

QString ScriptRunner::execute(const Command& command) {
    switch (command.kind) {
    case CommandKind::AnswerMessage:
    case CommandKind::AnswerLevel:
    case CommandKind::AnswerResponse:
    case CommandKind::AnswerKey:
    case CommandKind::AnswerSave:
        m_answerer.queue(command);
        return {};
    default:
        break;
    }

    QWidget* root = m_host.mainDialog();
    if (!m_answerer.failure().isEmpty())
        return m_answerer.failure();
    if (root == nullptr)
        return QStringLiteral("the main dialog could not be created");
    if (auto* dialog = qobject_cast<QDialog*>(root); dialog != nullptr && !m_watchingEnd) {
        m_watchingEnd = true;
        QObject::connect(dialog, &QDialog::finished, dialog, [this] { m_dialogEnded = true; });
    }

    switch (command.kind) {
    case CommandKind::Wait:
        wait(static_cast<int>(command.number));
        return {};
    case CommandKind::ReaderSwipe:
    case CommandKind::ReaderBadSwipe:
    case CommandKind::ReaderStatus:
    case CommandKind::ReaderDirectIO:
        return executeReader(command);
    case CommandKind::ExpectMessage: {
        const QString expected = qs(command.args.at(0));
        const std::optional<QString>& last = m_answerer.lastMessage();
        if (!last)
            return QStringLiteral("no message box has been shown");
        if (*last != expected)
            return QStringLiteral("found ") + quoted(*last);
        return {};
    }
    case CommandKind::ExpectReportContains:
    case CommandKind::ExpectReportLacks:
    case CommandKind::ExpectReportMatches: {
        const std::string report = m_host.reportText();
        const std::string& text = command.args.at(0);
        if (command.kind == CommandKind::ExpectReportContains) {
            if (report.find(text) == std::string::npos)
                return QStringLiteral("not in the report");
        } else if (command.kind == CommandKind::ExpectReportLacks) {
            if (const std::size_t pos = report.find(text); pos != std::string::npos)
                return QStringLiteral("found in the report line ") +
                       quoted(reportLineAt(report, pos));
        } else if (!std::regex_search(report, *command.regex)) {
            return QStringLiteral("no match in the report");
        }
        return {};
    }
    case CommandKind::Save: {
        const QString error = m_host.saveReport(qs(command.args.at(0)));
        return error;
    }
    default:
        break;
    }
    if (m_dialogEnded)
        return QStringLiteral("the main dialog has already ended");
    return executeOnDialog(command, root);
}

QString ScriptRunner::executeOnDialog(const Command& command, QWidget* root) {
    if (command.kind == CommandKind::Device) {
        auto* list = root->findChild<QComboBox*>(QLatin1String(kDeviceListName));
        if (list == nullptr)
            return QStringLiteral("the main dialog has no device list");
        const QString name = qs(command.args.at(0));
        for (int i = 0; i < list->count(); ++i) {
            const QString entry = list->itemText(i);
            const qsizetype blank = entry.indexOf(' ');
            if ((blank < 0 ? entry : entry.left(blank)) == name) {
                if (!list->isEnabled())
                    return QStringLiteral("the device list is disabled");
                chooseEntry(*list, i);
                return {};
            }
        }
        return QStringLiteral("no device-list entry for %1; the list holds %2")
            .arg(quoted(name), list->count() == 0 ? QStringLiteral("nothing")
                                                  : entries(*list).join(QStringLiteral(", ")));
    }
    if (command.kind == CommandKind::Screenshot) {
        // Render the dialog as it stands, the page on show included.
        const QString path = qs(command.args.at(0));
        QByteArray png;
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !root->grab().save(&buffer, "PNG"))
            return QStringLiteral("could not render the screenshot for ") + quoted(path);
        const std::string error = files::writeFileAtomically(
            QFile::encodeName(path).toStdString(),
            std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
        if (!error.empty())
            return QStringLiteral("could not write the screenshot to %1: %2")
                .arg(quoted(path), QString::fromLocal8Bit(error));
        return {};
    }
    if (command.kind == CommandKind::Tab) {
        auto* tabs = root->findChild<QTabWidget*>(QLatin1String(kTabControlName));
        if (tabs == nullptr)
            return QStringLiteral("the main dialog has no tab control");
        const QString caption = qs(command.args.at(0));
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i) {
            const QString text = withoutAccelerators(tabs->tabText(i));
            if (text == caption) {
                if (!tabs->isTabEnabled(i))
                    return QStringLiteral("the tab is disabled");
                tabs->setCurrentIndex(i);
                return {};
            }
            captions << quoted(text);
        }
        return QStringLiteral("no such tab; the tabs are ") + captions.join(QStringLiteral(", "));
    }

    const FoundControl found = findControl(root, qs(command.args.at(0)));
    if (found.widget == nullptr)
        return found.error;
    QWidget* widget = found.widget;
    const QString name = quoted(qs(command.args.at(0)));

    switch (command.kind) {
    case CommandKind::Press: {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button == nullptr)
            return name + QStringLiteral(" is not a button");
        if (!button->isEnabled())
            return name + QStringLiteral(" is disabled");
        button->click();
        return {};
    }
    case CommandKind::Check: {
        auto* box = qobject_cast<QAbstractButton*>(widget);
        if (box == nullptr || !box->isCheckable())
            return name + QStringLiteral(" is not a check box");
        const bool wanted = command.args.at(1) == "on";
        if (box->isChecked() == wanted)
            return {};
        if (!box->isEnabled())
            return name + QStringLiteral(" is disabled");
        box->click();
        return {};
    }
    case CommandKind::Choose: {
        auto* list = qobject_cast<QComboBox*>(widget);
        if (list == nullptr)
            return name + QStringLiteral(" is not a drop-down list");
        const QString entry = qs(command.args.at(1));
        const int index = list->findText(entry, Qt::MatchExactly);
        if (index < 0) {
            return QStringLiteral("%1 has no entry %2; its entries are %3")
                .arg(name, quoted(entry), entries(*list).join(QStringLiteral(", ")));
        }
        if (!list->isEnabled())
            return name + QStringLiteral(" is disabled");
        chooseEntry(*list, index);
        return {};
    }
    case CommandKind::Type: {
        const QString text = qs(command.args.at(1));
        if (!widget->isEnabled())
            return name + QStringLiteral(" is disabled");
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            if (edit->isReadOnly())
                return name + QStringLiteral(" is read-only");
            edit->setFocus();
            edit->selectAll();
            edit->insert(text);
            return {};
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
            if (edit->isReadOnly())
                return name + QStringLiteral(" is read-only");
            edit->setPlainText(text);
            return {};
        }
        if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            if (edit->isReadOnly())
                return name + QStringLiteral(" is read-only");
            edit->setPlainText(text);
            return {};
        }
        return name + QStringLiteral(" is not an editable field");
    }
    case CommandKind::ExpectFieldIs:
    case CommandKind::ExpectFieldMatches: {
        const std::optional<QString> value = fieldValue(widget);
        if (!value)
            return name + QStringLiteral(" is not a field");
        const bool held = command.kind == CommandKind::ExpectFieldIs
                              ? *value == qs(command.args.at(1))
                              : std::regex_search(value->toStdString(), *command.regex);
        return held ? QString() : QStringLiteral("found ") + quoted(*value);
    }
    case CommandKind::ExpectEnabled:
        return widget->isEnabled() ? QString() : QStringLiteral("it is disabled");
    case CommandKind::ExpectDisabled:
        return widget->isEnabled() ? QStringLiteral("it is enabled") : QString();
    default:
        return QStringLiteral("cannot run this command");
    }
}

QString ScriptRunner::executeReader(const Command& command) {
    ReaderActions* reader = m_host.reader();
    if (reader == nullptr)
        return QStringLiteral("no simulated reader: the control object has none behind it");
    std::string error;
    switch (command.kind) {
    case CommandKind::ReaderSwipe:
        error = reader->swipe(command.args.empty() ? std::string() : command.args[0]);
        break;
    case CommandKind::ReaderBadSwipe:
        error = reader->badSwipe(command.faults);
        break;
    case CommandKind::ReaderStatus:
        error = reader->statusUpdate(static_cast<int32_t>(command.number));
        break;
    default:
        error = reader->directIO(static_cast<int32_t>(command.number));
        break;
    }
    return qs(error);
}

void ScriptRunner::settle() {
    // Events the reader posts are delivered a turn of the event loop later;
    // run turns until nothing is left (bounded, should something re-post forever).
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int turn = 0; turn < 100; ++turn) {
        QCoreApplication::sendPostedEvents();
        if (dispatcher == nullptr || !dispatcher->processEvents(QEventLoop::AllEvents))
            break;
    }
}

void ScriptRunner::wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    m_waitLoop = &loop;
    if (m_answerer.failure().isEmpty())
        loop.exec();
    m_waitLoop = nullptr;
}

} // namespace korvane::script
