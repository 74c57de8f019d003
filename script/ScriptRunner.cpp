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
#include <QDeadlineTimer>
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

#include <filesystem>
#include <optional>
#include <type_traits>
#include <variant>

namespace korvane::script {

namespace {

// Answers wait in the answerer's queue for the dialog they are meant for.
template <class Kind>
constexpr bool kIsAnswer =
    std::is_same_v<Kind, AnswerMessage> || std::is_same_v<Kind, AnswerLevel> ||
    std::is_same_v<Kind, AnswerResponse> || std::is_same_v<Kind, AnswerKey> ||
    std::is_same_v<Kind, AnswerSave> || std::is_same_v<Kind, AnswerHealth>;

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
    // A view of its own kind (the report) says what it shows this way.
    if (const QVariant shown = widget->property("plainText"); shown.isValid())
        return shown.toString();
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

// The line of a report or trace around position pos, without its line end.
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
    m_folder = script.folder;
    for (const Command& command : script.commands) {
        QString failure = execute(command);
        const QString unsettled = settle();
        if (failure.isEmpty())
            failure = unsettled;
        // A dialog without an answer outweighs what the command itself saw.
        if (!m_answerer.failure().isEmpty())
            failure = m_answerer.failure();
        if (!failure.isEmpty()) {
            return {false, command.line, qs(command.text) + QStringLiteral(": ") + failure};
        }
        if (!m_skipReason.isEmpty())
            return {true, command.line, qs(command.text) + QStringLiteral(": ") + m_skipReason,
                    true};
    }
    // A script of answers alone still brings the dialog up, as a session would.
    m_host.mainDialog();
    const QString unsettled = settle();
    if (!m_answerer.failure().isEmpty() || !unsettled.isEmpty()) {
        const int line = script.commands.empty() ? 0 : script.commands.back().line;
        return {false, line, m_answerer.failure().isEmpty() ? unsettled : m_answerer.failure()};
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
    return std::visit(
        [this, &command](const auto& action) -> QString {
            using Kind = std::decay_t<decltype(action)>;
            if constexpr (std::is_same_v<Kind, AnswerHealth>) {
                // The recording is found from the script's folder, as reader replay's.
                Command resolved = command;
                std::get<AnswerHealth>(resolved.action).path = inScriptFolder(action.path);
                m_answerer.queue(resolved);
                return {};
            } else if constexpr (kIsAnswer<Kind>) {
                m_answerer.queue(command);
                return {};
            } else {
                QString error;
                if (session(error) == nullptr)
                    return error;
                return run(action);
            }
        },
        command.action);
}

QWidget* ScriptRunner::session(QString& error) {
    QWidget* root = m_host.mainDialog();
    if (!m_answerer.failure().isEmpty()) {
        error = m_answerer.failure();
        return nullptr;
    }
    if (root == nullptr) {
        error = QStringLiteral("the main dialog could not be created");
        return nullptr;
    }
    if (auto* dialog = qobject_cast<QDialog*>(root); dialog != nullptr && !m_watchingEnd) {
        m_watchingEnd = true;
        QObject::connect(dialog, &QDialog::finished, dialog, [this] { m_dialogEnded = true; });
    }
    return root;
}

QWidget* ScriptRunner::liveDialog(QString& error) {
    QWidget* root = session(error);
    if (root != nullptr && m_dialogEnded) {
        error = QStringLiteral("the main dialog has already ended");
        return nullptr;
    }
    return root;
}

ReaderActions* ScriptRunner::reader(QString& error) {
    ReaderActions* reader = m_host.reader();
    if (reader == nullptr)
        error = QStringLiteral("no simulated reader: the control object has none behind it");
    return reader;
}

QWidget* ScriptRunner::control(const std::string& name, QString& error) {
    QWidget* root = liveDialog(error);
    if (root == nullptr)
        return nullptr;
    const FoundControl found = findControl(root, m_host.tabs(), qs(name));
    error = found.error;
    return found.widget;
}

QString ScriptRunner::run(const RequireReader& command) {
    const ReaderActions* readers = m_host.reader();
    const std::string absent = readers == nullptr ? "the control object has no readers behind it"
                                                  : readers->absence(command.name);
    if (absent.empty())
        return {};
    m_skipReason = qs(absent);
    // The saved trace tells why it ends here, as the run's output does.
    m_host.traceNote("the script is skipped here: " + absent);
    return {};
}

QString ScriptRunner::run(const Device& command) {
    QString error;
    if (liveDialog(error) == nullptr)
        return error;
    QComboBox* list = m_host.deviceList();
    if (list == nullptr)
        return QStringLiteral("the main dialog has no device list");
    const QString name = qs(command.name);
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

QString ScriptRunner::run(const Screenshot& command) {
    QString error;
    QWidget* root = liveDialog(error);
    if (root == nullptr)
        return error;
    // Render the dialog as it stands, the page on show included.
    const QString path = qs(command.path);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !root->grab().save(&buffer, "PNG"))
        return QStringLiteral("could not render the screenshot for ") + quoted(path);
    const std::string written = files::writeFileAtomically(
        QFile::encodeName(path).toStdString(),
        std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
    if (!written.empty())
        return QStringLiteral("could not write the screenshot to %1: %2")
            .arg(quoted(path), QString::fromLocal8Bit(written));
    return {};
}

QString ScriptRunner::run(const Tab& command) {
    QString error;
    if (liveDialog(error) == nullptr)
        return error;
    QTabWidget* tabs = m_host.tabs();
    if (tabs == nullptr)
        return QStringLiteral("the main dialog has no tab control");
    const QString caption = qs(command.caption);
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

QString ScriptRunner::run(const Press& command) {
    QString error;
    QWidget* widget = control(command.control, error);
    if (widget == nullptr)
        return error;
    const QString name = quoted(qs(command.control));
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr)
        return name + QStringLiteral(" is not a button");
    if (!button->isEnabled())
        return name + QStringLiteral(" is disabled");
    button->click();
    return {};
}

QString ScriptRunner::run(const Check& command) {
    QString error;
    QWidget* widget = control(command.control, error);
    if (widget == nullptr)
        return error;
    const QString name = quoted(qs(command.control));
    auto* box = qobject_cast<QAbstractButton*>(widget);
    if (box == nullptr || !box->isCheckable())
        return name + QStringLiteral(" is not a check box");
    if (box->isChecked() == command.on)
        return {};
    if (!box->isEnabled())
        return name + QStringLiteral(" is disabled");
    box->click();
    return {};
}

QString ScriptRunner::run(const Choose& command) {
    QString error;
    QWidget* widget = control(command.control, error);
    if (widget == nullptr)
        return error;
    const QString name = quoted(qs(command.control));
    auto* list = qobject_cast<QComboBox*>(widget);
    if (list == nullptr)
        return name + QStringLiteral(" is not a drop-down list");
    const QString entry = qs(command.entry);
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

QString ScriptRunner::run(const Type& command) {
    QString error;
    QWidget* widget = control(command.control, error);
    if (widget == nullptr)
        return error;
    const QString name = quoted(qs(command.control));
    const QString text = qs(command.text);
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

QString ScriptRunner::settle(const ReaderOutcome& outcome) {
    if (!outcome.note.empty())
        m_host.traceNote(outcome.note);
    return qs(outcome.error);
}

QString ScriptRunner::run(const ReaderSwipe& command) {
    QString error;
    ReaderActions* actions = reader(error);
    return actions == nullptr ? error : settle(actions->swipe(command.card));
}

QString ScriptRunner::run(const ReaderBadSwipe& command) {
    QString error;
    ReaderActions* actions = reader(error);
    return actions == nullptr ? error : settle(actions->badSwipe(command.faults));
}

QString ScriptRunner::run(const ReaderStatus& command) {
    QString error;
    ReaderActions* actions = reader(error);
    return actions == nullptr ? error : settle(actions->statusUpdate(command.code));
}

QString ScriptRunner::run(const ReaderDirectIO& command) {
    QString error;
    ReaderActions* actions = reader(error);
    return actions == nullptr ? error : settle(actions->directIO(command.number));
}

QString ScriptRunner::run(const ReaderReplay& command) {
    QString error;
    ReaderActions* actions = reader(error);
    if (actions == nullptr)
        return error;
    return settle(actions->replay(inScriptFolder(command.path)));
}

std::string ScriptRunner::inScriptFolder(const std::string& file) const {
    std::filesystem::path path(file);
    if (!file.empty() && path.is_relative() && !m_folder.empty())
        path = std::filesystem::path(m_folder) / path;
    return path.string();
}

QString ScriptRunner::run(const ReaderUnplug&) {
    QString error;
    ReaderActions* actions = reader(error);
    return actions == nullptr ? error : settle(actions->unplug());
}

QString ScriptRunner::run(const ReaderPlug&) {
    QString error;
    ReaderActions* actions = reader(error);
    return actions == nullptr ? error : settle(actions->plug());
}

QString ScriptRunner::run(const Wait& command) {
    wait(command.milliseconds);
    return {};
}

std::optional<QString> ScriptRunner::fieldText(const std::string& name, QString& error) {
    QWidget* widget = control(name, error);
    if (widget == nullptr)
        return std::nullopt;
    std::optional<QString> value = fieldValue(widget);
    if (!value)
        error = quoted(qs(name)) + QStringLiteral(" is not a field");
    return value;
}

QString ScriptRunner::run(const ExpectFieldIs& command) {
    QString error;
    const std::optional<QString> value = fieldText(command.control, error);
    if (!value)
        return error;
    return *value == qs(command.text) ? QString() : QStringLiteral("found ") + quoted(*value);
}

QString ScriptRunner::run(const ExpectFieldMatches& command) {
    QString error;
    const std::optional<QString> value = fieldText(command.control, error);
    if (!value)
        return error;
    return command.pattern.foundIn(*value) ? QString() : QStringLiteral("found ") + quoted(*value);
}

QString ScriptRunner::run(const ExpectEnabled& command) {
    QString error;
    QWidget* widget = control(command.control, error);
    if (widget == nullptr)
        return error;
    if (widget->isEnabled() == command.enabled)
        return {};
    return widget->isEnabled() ? QStringLiteral("it is enabled") : QStringLiteral("it is disabled");
}

QString ScriptRunner::run(const ExpectMessage& command) {
    const std::optional<QString>& last = m_answerer.lastMessage();
    if (!last)
        return QStringLiteral("no message box has been shown");
    if (*last != qs(command.text))
        return QStringLiteral("found ") + quoted(*last);
    return {};
}

QString ScriptRunner::run(const ExpectText& command) {
    const bool report = command.source == ExpectText::Source::Report;
    const std::string text = report ? m_host.reportText() : m_host.traceText();
    const QString where = report ? QStringLiteral("the report") : QStringLiteral("the call trace");
    switch (command.test) {
    case ExpectText::Test::Contains:
        if (text.find(command.text) == std::string::npos)
            return QStringLiteral("not in ") + where;
        break;
    case ExpectText::Test::Lacks:
        if (const std::size_t pos = text.find(command.text); pos != std::string::npos)
            return QStringLiteral("found in ") + where + QStringLiteral(" line ") +
                   quoted(reportLineAt(text, pos));
        break;
    case ExpectText::Test::Matches:
        if (!command.pattern.foundIn(text))
            return QStringLiteral("no match in ") + where;
        break;
    }
    return {};
}

QString ScriptRunner::run(const Save& command) {
    return m_host.saveReport(qs(command.path));
}

QString ScriptRunner::run(const SaveTrace& command) {
    const QString path = qs(command.path);
    const std::string written =
        files::writeFileAtomically(QFile::encodeName(path).toStdString(),
                                   m_host.traceFileText(m_keepCardData));
    if (!written.empty())
        return QStringLiteral("could not write the call trace to ") + quoted(path) +
               QStringLiteral(": ") + QString::fromStdString(written);
    return {};
}

QString ScriptRunner::settle() {
    // Events the reader posts are delivered a turn of the event loop later,
    // one after another however many there are: turns run until the reader
    // is idle and its events are delivered, bounded by time. Other work that
    // re-posts itself (nothing the reader waits for) ends after some turns.
    constexpr int kQuietTurns = 100;
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QDeadlineTimer deadline(m_settleLimitMs, Qt::PreciseTimer);
    int quietTurns = 0;
    for (;;) {
        QCoreApplication::sendPostedEvents();
        const bool worked =
            dispatcher != nullptr && dispatcher->processEvents(QEventLoop::AllEvents);
        const std::string pending = m_host.pendingWork();
        if (pending.empty()) {
            if (!worked || ++quietTurns >= kQuietTurns)
                return {};
            continue;
        }
        quietTurns = 0;
        if (!m_answerer.failure().isEmpty())
            return {};
        if (deadline.hasExpired())
            return QStringLiteral("still pending after %1 ms: %2")
                .arg(m_settleLimitMs)
                .arg(qs(pending));
        if (!worked)
            wait(1); // a timer the reader waits on (a swipe's end)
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
