#pragma once
// The complete contract of the MSR control as the console uses it: one row per
// property or method with its dispatch id, call kinds and value types.

#include "Dispatch.h"

#include <span>
#include <string_view>
#include <vector>

namespace korvane::control {

struct OperationRow {
    std::string_view name;
    DispId id;
    bool get;    // readable property
    bool put;    // writable property
    bool method; // method returning a long result code
    ValueType type; // property type, or the method's result type (long)
    std::vector<ValueType> params; // method parameters, in order
};

struct EventRow {
    std::string_view name;
    DispId id;
    std::vector<ValueType> params;
};

std::span<const OperationRow> operationTable();
std::span<const EventRow> eventTable();

// The row for an id, or nullptr.
const OperationRow* findOperation(DispId id);

} // namespace korvane::control
