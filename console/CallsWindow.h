#pragma once
// The Calls window: the call trace as it fills, beside the console (never
// modal, never in its layout). It holds the trace only while shown and not
// paused, and its model asks for the text of visible rows only.

#include "CallTrace.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <deque>
#include <map>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace korvane::console {

// The trace's entries whose name contains the filter (any case), oldest first.
// sync() catches up with the trace: drops, clears and new entries.
class CallTraceModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn, KindColumn, NameColumn, ArgumentsColumn, ResultColumn, ColumnCount };

    explicit CallTraceModel(const control::CallTrace& trace, QObject* parent = nullptr);

    void setFilter(const QString& filter);
    QString filter() const { return m_filter; }
    void sync();
    // The entry shown in a row, or nullptr when the trace no longer holds it.
    const control::TraceEntry* entry(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    bool matches(const control::TraceEntry& entry);

    const control::CallTrace& m_trace;
    QString m_filter;
    std::deque<uint64_t> m_rows; // sequence numbers
    uint64_t m_seen = 0;         // the trace's next sequence at the last sync
    std::map<std::pair<bool, control::DispId>, bool> m_matchCache;
};

class CallsWindow : public QWidget {
    Q_OBJECT
public:
    // The save dialog's choice to write the trace's card data in clear.
    static constexpr const char* kKeepCardDataText = "Keep full card data";

    // Often enough to follow by eye, seldom enough to cost a burst little.
    static constexpr int kSyncPeriodMs = 250;

    explicit CallsWindow(control::CallTrace& trace, QWidget* parent = nullptr);
    ~CallsWindow() override;

    CallTraceModel& model() { return *m_model; }
    QTableView* view() const { return m_view; }
    QLineEdit* filterEdit() const { return m_filter; }
    QPushButton* pauseButton() const { return m_pause; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* droppedLabel() const { return m_dropped; }

    // Catches up with the trace now (the timer does it while shown).
    void sync();
    void save();
    void clear();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateHold();

    control::CallTrace& m_trace;
    CallTraceModel* m_model = nullptr;
    QTableView* m_view = nullptr;
    QLineEdit* m_filter = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_dropped = nullptr;
    QTimer* m_timer = nullptr;
    bool m_holding = false;
};

} // namespace korvane::console
