// Writes the HID recordings the tests replay: make_hid_recordings DIR
// (run by hand after changing Recordings.h; the tests say when the files
// and the code disagree).
#include "Recordings.h"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const auto& fixture : korvane::readers::testing::recordingFixtures()) {
        const std::string path = std::string(argv[1]) + "/" + fixture.file;
        std::ofstream out(path, std::ios::binary);
        out << fixture.text;
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
