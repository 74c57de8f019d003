#pragma once
// The stand-in for the platform's common MSR control object: it dispatches
// every call, keeps ResultCode and ResultCodeExtended, answers for a closed
// device from the operation table (the control's own description and version,
// State closed, every other property 0, false or ""), and on Open resolves the
// logical device name among the registered readers and starts the MSR service
// on that reader's source.

#include "Dispatch.h"
#include "EventQueue.h"
#include "ReaderRegistry.h"

#include <memory>

namespace korvane::opos {

class MsrService;

class ControlShell : public control::ControlObject {
public:
    // The scheduler delivers events later; the default runs them from the Qt
    // event loop.
    explicit ControlShell(readers::ReaderRegistry registry,
                          EventQueue::Scheduler scheduler = qtScheduler());
    ~ControlShell() override;

    control::Value invoke(control::DispId id, control::CallKind kind, control::Args& args) override;
    void setEventSink(control::EventSink* sink) override { m_sink = sink; }

    bool isOpen() const { return m_service != nullptr; }
    const readers::ReaderRegistry& registry() const { return m_registry; }
    // What the open reader still has on its way to the application; empty
    // when nothing is open or all is delivered.
    std::string pendingWork() const;

    // Posts each task to the Qt event loop of the application.
    static EventQueue::Scheduler qtScheduler();

private:
    control::Value get(control::DispId id) const;
    int32_t open(const std::string& name);
    int32_t close();

    readers::ReaderRegistry m_registry;
    EventQueue::Scheduler m_scheduler;
    control::EventSink* m_sink = nullptr;
    std::unique_ptr<MsrService> m_service;
    int32_t m_resultCode = 0;
    int32_t m_resultCodeExtended = 0;
};

} // namespace korvane::opos
