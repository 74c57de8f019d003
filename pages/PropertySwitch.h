#pragma once
// The one shape of the ten property switches, shared by every page host.

#include "PageHost.h"

#include <cstdint>
#include <functional>

namespace korvane::pages {

// Writes the property through host's control, reads ResultCode, runs
// refreshPages unless the result is OPOS_E_CLOSED, reports the result on host
// and returns it.
int32_t switchProperty(PageHost& host, Switch which, int32_t value,
                       const std::function<void()>& refreshPages);

} // namespace korvane::pages
