// korvane-bench-report-window: the report as a long session leaves it. Fills a
// ReportLog with LINES DataEvent lines, then shows it in a ReportView of the
// console's size and stays until the launcher's probe ends it after the first
// paint. korvane-bench-launch reads the peak RSS.
//
//     korvane-bench-report-window LINES
#include "ReportLines.h"
#include "ReportLog.h"
#include "ReportView.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const size_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 0;
    korvane::console::ReportLog log;
    korvane::console::ReportView view;
    view.resize(640, 400);
    view.follow(log);
    korvane::bench::fillReport(log, lines);
    view.show();
    return app.exec();
}
