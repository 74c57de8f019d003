/*
 * Routes every call from the control layer. Property reads go through get. Puts and methods go to
 * the open MsrService when there is one, and the shell keeps ResultCode and ResultCodeExtended
 * from each of them. While nothing is open it answers from the operation table, so a method the
 * table knows reports closed and an unknown id reports illegal. Open looks up the name in the
 * reader registry, opens that factory's source and builds the service with callbacks that pass
 * events and notes to whatever sink is set at that moment. Close lets the service finish and then
 * destroys it.
 */
#include "ControlShell.h"

#include "MsrService.h"
#include "OperationTable.h"
#include "OposCodes.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace korvane::opos {

using namespace korvane::opos_codes;
using control::CallKind;
using control::Value;
namespace dispid = control::dispid;

namespace {
const char16_t* const kControlDescription = u"TestKorvane MSR control object, UnifiedPOS 1.13";

// What a property of this type reads while nothing is open.
Value emptyOf(control::ValueType type) {
    // Bool reads false and String reads empty; every other type falls to the default and reads 0.
    switch (type) {
    case control::ValueType::Bool:
        return Value::fromBool(false);
    case control::ValueType::String:
        return Value::fromString(u"");
    default:
        return Value::fromLong(0);
    }
}
} // namespace

ControlShell::ControlShell(readers::ReaderRegistry registry, EventQueue::Scheduler scheduler)
    : m_registry(std::move(registry)), m_scheduler(std::move(scheduler)) {}

ControlShell::~ControlShell() = default;

std::string ControlShell::pendingWork() const {
    return m_service ? m_service->pendingWork() : std::string();
}

EventQueue::Scheduler ControlShell::qtScheduler() {
    // The task is posted only if an application object exists at that moment, otherwise it is
    // dropped. The queued connection makes it run on a later turn of the event loop, never inside
    // this call.
    return [](std::function<void()> task) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    };
}

Value ControlShell::invoke(control::DispId id, CallKind kind, control::Args& args) {
    switch (kind) {
    case CallKind::PropertyGet:
        return get(id);
    case CallKind::PropertyPut:
        // A put clears the extended code first. With no service it reports closed, and a missing
        // argument is passed on as an empty Value.
        m_resultCodeExtended = 0;
        m_resultCode =
            m_service ? m_service->put(id, args.empty() ? Value() : args[0]) : OPOS_E_CLOSED;
        break;
    case CallKind::Method: {
        int32_t extended = 0;
        // Open is taken here even when a service exists, so a second Open reaches open() and gets
        // illegal.
        if (id == dispid::Open) {
            m_resultCode =
                open(control::toUtf8(args.empty() ? std::u16string() : args[0].toString()));
        } else if (id == dispid::Close && m_service) {
            m_resultCode = close();
        } else if (m_service) {
            m_resultCode = m_service->method(id, args, extended);
        } else {
            // Closed control: an id the table lists as a method reports closed, anything else
            // reports illegal.
            const control::OperationRow* row = control::findOperation(id);
            m_resultCode = row && row->method ? OPOS_E_CLOSED : OPOS_E_ILLEGAL;
        }
        m_resultCodeExtended = extended;
        // Checked after the call because Close has just reset the service, so changed runs only
        // while a service still exists.
        if (m_service)
            m_service->changed();
        return Value::fromLong(m_resultCode);
    }
    }
    if (m_service)
        m_service->changed();
    return Value();
}

Value ControlShell::get(control::DispId id) const {
    switch (id) {
    case dispid::ResultCode:
        // What the platform's control answers whenever no device is open.
        return Value::fromLong(m_service ? m_resultCode : OPOS_E_CLOSED);
    case dispid::ResultCodeExtended:
        return Value::fromLong(m_resultCodeExtended);
    case dispid::DeviceControlDescription:
        return Value::fromString(kControlDescription);
    case dispid::DeviceControlVersion:
        // A nonzero version from the open reader's capabilities wins; otherwise the registry's
        // version is used.
        if (m_service && m_service->capabilities().controlVersion != 0)
            return Value::fromLong(m_service->capabilities().controlVersion);
        return Value::fromLong(m_registry.controlVersion);
    default:
        break;
    }
    if (m_service)
        return m_service->get(id);
    // State is the only property whose closed value is not empty.
    if (id == dispid::State)
        return Value::fromLong(OPOS_S_CLOSED);
    const control::OperationRow* row = control::findOperation(id);
    // Readable table entries get their type's empty value; unknown or write-only ids get an empty
    // Value.
    return row && row->get ? emptyOf(row->type) : Value();
}

int32_t ControlShell::open(const std::string& name) {
    if (m_service)
        return OPOS_E_ILLEGAL;
    const readers::ReaderFactory* factory = m_registry.find(name);
    if (factory == nullptr)
        return OPOS_E_NOEXIST;
    std::unique_ptr<readers::ReaderSource> source = factory->open();
    if (!source)
        return OPOS_E_NOHARDWARE;
    // The lambdas capture this, not the sink, so a sink set after Open still receives events. The
    // shell owns the service, so the service cannot outlive the pointer it captures.
    m_service = std::make_unique<MsrService>(std::move(source), m_scheduler,
                                             [this](control::DispId event, control::Args& params) {
                                                 if (m_sink)
                                                     m_sink->onEvent(event, params);
                                             });
    m_service->setNoteSink([this](const std::string& text) {
        if (m_sink)
            m_sink->onNote(text);
    });
    return OPOS_SUCCESS;
}

int32_t ControlShell::close() {
    // Reached only with a service present, because invoke routes Close here only when m_service is
    // set.
    const int32_t result = m_service->close();
    // A handler may be closing the device from inside an event: the service
    // notices its end and touches nothing after the handler returns.
    m_service.reset();
    return result;
}

} // namespace korvane::opos
