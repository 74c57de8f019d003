#pragma once
// Shared pieces of the control object tests: a sink that records events (and
// can act inside a handler), and a control with the built-in readers whose
// claim locks live in a private folder.

#include "COPOSMSR1.h"
#include "ControlFactory.h"
#include "OperationTable.h"
#include "OposCodes.h"
#include "ReaderCatalog.h"
#include "SimulatedReaders.h"
#include "SimulatedSource.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace korvane::opos::testing {

using namespace korvane::opos_codes;
using namespace korvane::readers;
using control::Args;
using control::DispId;
namespace dispid = control::dispid;

struct RecordedEvent {
    DispId id = 0;
    std::vector<int32_t> longs; // the integer parameters, references as passed in
    std::u16string text;
};

class RecordingSink : public control::EventSink {
public:
    void onEvent(DispId id, Args& params) override {
        RecordedEvent e{id, {}, {}};
        for (const auto& p : params) {
            if (p.stringRef())
                e.text = *p.stringRef();
            else
                e.longs.push_back(p.toLong());
        }
        events.push_back(e);
        if (handler)
            handler(id, params);
    }
    void onNote(const std::string& text) override { notes.push_back(text); }
    std::vector<RecordedEvent> events;
    std::vector<std::string> notes;
    std::function<void(DispId, Args&)> handler;
};

// Points claim locks at a folder of this test run and keeps the user's
// services file out of it (child processes inherit both).
inline void useTestLockDirectory() {
    static QTemporaryDir dir;
    setenv("KORVANE_LOCK_DIR", dir.path().toLocal8Bit().constData(), 1);
    setenv("KORVANE_SERVICES", "", 1);
}

inline ReaderCatalog builtinCatalog() {
    ReaderCatalog catalog;
    catalog.readers = builtinReaders();
    return catalog;
}

struct Device {
    explicit Device(ReaderCatalog catalog = builtinCatalog())
        : made(createMsrControl(std::move(catalog))), control(std::move(made.control)),
          simulated(made.simulated), msr(control.get()) {
        useTestLockDirectory();
        control->setEventSink(&sink);
    }
    // Open, claim, enable and arm DataEventEnabled.
    void ready(const std::string& name = "SimMSR") {
        ASSERT_EQ(msr.Open(name), OPOS_SUCCESS);
        ASSERT_EQ(msr.Claim(100), OPOS_SUCCESS);
        msr.SetDeviceEnabled(true);
        ASSERT_EQ(msr.GetResultCode(), OPOS_SUCCESS);
        msr.SetDataEventEnabled(true);
    }
    // The simulated reader open now (the test must have opened one).
    SimulatedSource& reader() { return *simulated->current(); }
    // Lets the event loop deliver until the sink has seen count events.
    bool waitForEvents(size_t count) {
        return QTest::qWaitFor([&] { return sink.events.size() >= count; }, 2000);
    }
    // Runs the event loop briefly so that anything queued would be delivered.
    void settle() {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    RecordingSink sink;
    MsrControl made;
    std::unique_ptr<control::ControlObject> control;
    SimulatedReaders* simulated;
    control::COPOSMSR1 msr;
};

} // namespace korvane::opos::testing
