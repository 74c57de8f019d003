#include "CallsWindow.h"

#include "AtomicFile.h"
#include "Prompter.h"

#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <vector>

namespace korvane::console {

CallTraceModel::CallTraceModel(const control::CallTrace& trace, QObject* parent)
    : QAbstractTableModel(parent), m_trace(trace), m_seen(trace.firstSequence()) {}

bool CallTraceModel::matches(const control::TraceEntry& entry) {
    if (m_filter.isEmpty())
        return true;
    const auto key = std::make_pair(entry.kind == control::TraceKind::Event, entry.id);
    auto it = m_matchCache.find(key);
    if (it == m_matchCache.end()) {
        const QString name = QString::fromStdString(control::traceNameText(entry));
        it = m_matchCache.emplace(key, name.contains(m_filter, Qt::CaseInsensitive)).first;
    }
    return it->second;
}

void CallTraceModel::setFilter(const QString& filter) {
    beginResetModel();
    m_filter = filter.trimmed();
    m_matchCache.clear();
    m_rows.clear();
    const uint64_t first = m_trace.firstSequence();
    for (size_t i = 0; i < m_trace.size(); ++i) {
        if (matches(m_trace.at(i)))
            m_rows.push_back(first + i);
    }
    m_seen = m_trace.nextSequence();
    endResetModel();
}

void CallTraceModel::sync() {
    const uint64_t first = m_trace.firstSequence();
    size_t gone = 0;
    while (gone < m_rows.size() && m_rows[gone] < first)
        ++gone;
    if (gone > 0) {
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
        m_rows.erase(m_rows.begin(), m_rows.begin() + static_cast<std::ptrdiff_t>(gone));
        endRemoveRows();
    }
    const uint64_t next = m_trace.nextSequence();
    std::vector<uint64_t> added;
    for (uint64_t s = std::max(m_seen, first); s < next; ++s) {
        if (matches(m_trace.at(static_cast<size_t>(s - first))))
            added.push_back(s);
    }
    m_seen = next;
    if (added.empty())
        return;
    const int from = static_cast<int>(m_rows.size());
    beginInsertRows({}, from, from + static_cast<int>(added.size()) - 1);
    m_rows.insert(m_rows.end(), added.begin(), added.end());
    endInsertRows();
}

const control::TraceEntry* CallTraceModel::entry(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size())
        return nullptr;
    // A row the trace dropped or cleared since the last sync shows nothing.
    const uint64_t s = m_rows[static_cast<size_t>(row)];
    if (s < m_trace.firstSequence() || s >= m_trace.nextSequence())
        return nullptr;
    return &m_trace.at(static_cast<size_t>(s - m_trace.firstSequence()));
}

int CallTraceModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CallTraceModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CallTraceModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const control::TraceEntry* e = entry(index.row());
    if (e == nullptr)
        return {};
    std::string text;
    switch (index.column()) {
    case TimeColumn:
        text = control::traceTimeText(e->timeMs);
        break;
    case KindColumn:
        text = control::traceKindText(e->kind);
        break;
    case NameColumn:
        text = control::traceNameText(*e);
        break;
    case ArgumentsColumn:
        text = control::traceArgumentsText(*e);
        break;
    case ResultColumn:
        text = control::traceResultText(*e);
        break;
    default:
        return {};
    }
    return QString::fromStdString(text);
}

QVariant CallTraceModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* const names[] = {"Time", "Kind", "Name", "Arguments", "Result"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(names[section]) : QVariant();
}

CallsWindow::CallsWindow(control::CallTrace& trace, QWidget* parent)
    : QWidget(parent, Qt::Window), m_trace(trace) {
    setWindowTitle(QStringLiteral("Calls"));
    setObjectName(QStringLiteral("calls"));

    m_dropped = new QLabel(this);
    m_dropped->setObjectName(QStringLiteral("callsDropped"));
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("callsFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter by name"));
    m_filter->setClearButtonEnabled(true);
    m_pause = new QPushButton(QStringLiteral("&Pause"), this);
    m_pause->setObjectName(QStringLiteral("callsPause"));
    m_pause->setCheckable(true);
    m_clear = new QPushButton(QStringLiteral("C&lear"), this);
    m_clear->setObjectName(QStringLiteral("callsClear"));
    m_save = new QPushButton(QStringLiteral("&Save..."), this);
    m_save->setObjectName(QStringLiteral("callsSave"));

    m_model = new CallTraceModel(trace, this);
    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("callsView"));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setWordWrap(false);
    m_view->setShowGrid(false);
    m_view->verticalHeader()->hide();
    // Fixed rows, so the view never measures the rows it does not show.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* columns = m_view->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(true);
    const int digit = fontMetrics().horizontalAdvance(QLatin1Char('0'));
    columns->resizeSection(CallTraceModel::TimeColumn, digit * 14);
    columns->resizeSection(CallTraceModel::KindColumn, digit * 8);
    columns->resizeSection(CallTraceModel::NameColumn, digit * 24);
    columns->resizeSection(CallTraceModel::ArgumentsColumn, digit * 20);

    auto* tools = new QHBoxLayout;
    tools->addWidget(m_filter, 1);
    tools->addWidget(m_pause);
    tools->addWidget(m_clear);
    tools->addWidget(m_save);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_dropped);
    layout->addLayout(tools);
    layout->addWidget(m_view, 1);
    resize(digit * 110, fontMetrics().height() * 30);

    m_timer = new QTimer(this);
    m_timer->setInterval(kSyncPeriodMs);
    connect(m_timer, &QTimer::timeout, this, &CallsWindow::sync);
    connect(m_filter, &QLineEdit::textChanged, m_model, &CallTraceModel::setFilter);
    connect(m_pause, &QPushButton::toggled, this, &CallsWindow::updateHold);
    connect(m_clear, &QPushButton::clicked, this, &CallsWindow::clear);
    connect(m_save, &QPushButton::clicked, this, &CallsWindow::save);
    sync();
}

CallsWindow::~CallsWindow() {
    if (m_holding)
        m_trace.letGo();
}

void CallsWindow::updateHold() {
    const bool hold = isVisible() && !m_pause->isChecked();
    if (hold == m_holding)
        return;
    m_holding = hold;
    if (hold)
        m_trace.hold();
    else
        m_trace.letGo();
}

void CallsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateHold();
    m_timer->start();
    sync();
}

void CallsWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    updateHold();
    m_timer->stop();
}

void CallsWindow::sync() {
    QScrollBar* bar = m_view->verticalScrollBar();
    // Follows new entries only while the tester looks at the end.
    const bool atEnd = bar->value() == bar->maximum();
    m_model->sync();
    if (atEnd)
        m_view->scrollToBottom();
    const QString limit = QStringLiteral("Holds the last %1 entries; ").arg(m_trace.capacity());
    m_dropped->setText(
        limit + (m_trace.dropped() == 0
                     ? QStringLiteral("none dropped")
                     : QString::fromStdString(control::traceDroppedText(m_trace.dropped()))));
}

void CallsWindow::clear() {
    m_trace.clear();
    sync();
}

void CallsWindow::save() {
    ui::SaveFileRequest request = ui::SaveFileRequest::textFile(QStringLiteral("Calls"));
    request.checkBoxText = QString::fromLatin1(kKeepCardDataText);
    bool keepCardData = false;
    const auto path = ui::Prompter::saveFileName(this, request, &keepCardData);
    if (!path)
        return;
    // The window shows the tracks as read; a file masks them unless the tester keeps them.
    const std::string error = files::writeFileAtomically(
        QFile::encodeName(*path).toStdString(),
        control::traceFileText(m_trace, keepCardData ? control::CardData::Clear
                                                     : control::CardData::Masked));
    if (!error.empty()) {
        ui::Prompter::message(this,
                              QStringLiteral("The calls could not be saved to \"%1\".\n%2")
                                  .arg(*path, QString::fromStdString(error)),
                              ui::MessageIcon::Exclamation);
    }
}

} // namespace korvane::console
