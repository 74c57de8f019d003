// Helper for the claim test: opens and claims a reader in a process of its
// own, says "claimed", then holds the claim until it is killed or its input
// closes.
#include "COPOSMSR1.h"
#include "ControlFactory.h"

#include <QCoreApplication>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto control = korvane::opos::createMsrControl().control;
    korvane::control::COPOSMSR1 msr(control.get());
    if (msr.Open(argv[1]) != 0 || msr.Claim(1000) != 0) {
        std::puts("failed");
        return 1;
    }
    std::puts("claimed");
    std::fflush(stdout);
    char buffer[16];
    while (::read(0, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
