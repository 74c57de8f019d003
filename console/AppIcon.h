#pragma once
// The program's icon, drawn rather than loaded so the program needs no files
// beside it.

#include <QIcon>

namespace korvane::console {

QIcon applicationIcon();

} // namespace korvane::console
