#pragma once
// What every kind's set of readers shares: which of its readers is open now
// (started by the MSR service and not yet stopped), and one signal for each
// change a reader window follows. A set's sources derive from SetSource,
// which keeps the started/stopped bookkeeping and tells its set.

#include "ReaderSource.h"

#include <QObject>

#include <string>

namespace korvane::readers {

class ReaderSet;

class SetSource : public ReaderSource {
public:
    // ReaderSource: the sink is held from start() to stop(); the set is told.
    void start(ReaderSink& sink) final;
    void stop() final;
    void deviceStateChanged() override { changed(); }

    // The device's state as the service reports it, "CLOSED" when not started.
    std::string stateText() const;

protected:
    // set must outlive the source.
    explicit SetSource(ReaderSet& set) : m_set(set) {}
    ReaderSink* sink() const { return m_sink; }
    // Anything a reader panel may show changed.
    void changed();
    // Runs first in stop(), the sink still set: let go of what start() began.
    virtual void stopping() {}

private:
    ReaderSet& m_set;
    ReaderSink* m_sink = nullptr;
};

class ReaderSet : public QObject {
    Q_OBJECT
public:
    bool hasOpenReader() const { return m_open != nullptr; }

signals:
    void opened();
    void closed();
    // Anything a reader panel may show changed: state, queue, device, KSN.
    void stateChanged();

protected:
    // The reader open now, or nullptr; each set casts it to its own source.
    SetSource* openSource() const { return m_open; }

private:
    friend class SetSource;
    void started(SetSource* source);
    void stopped(SetSource* source);

    SetSource* m_open = nullptr;
};

} // namespace korvane::readers
