// korvane-crypto: any command line and any standard input.
#include "Calculator.h"
#include "FuzzSupport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <sstream>
#include <vector>

using namespace korvane::crypto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    std::vector<std::string> args{"korvane-crypto"};
    const int count = in.ConsumeIntegralInRange(0, 7);
    for (int i = 0; i < count; ++i)
        args.push_back(in.ConsumeRandomLengthString(80));
    std::istringstream input(in.ConsumeRemainingBytesAsString());
    std::vector<const char*> argv;
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);

    std::ostringstream out, err;
    const int status = runCalculator(static_cast<int>(args.size()), argv.data(), input, out, err);
    const std::string o = out.str(), e = err.str();
    FUZZ_CHECK(status == kCalculatorOk || status == kCalculatorUsageError);
    if (status == kCalculatorOk) {
        FUZZ_CHECK(e.empty());
        // A result is one line of uppercase hex; the usage text is the other answer.
        if (!o.starts_with("Usage:")) {
            FUZZ_CHECK(o.size() >= 3 && o.back() == '\n');
            const std::string line = o.substr(0, o.size() - 1);
            FUZZ_CHECK(line.size() % 2 == 0);
            FUZZ_CHECK(std::all_of(line.begin(), line.end(), [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
            }));
        }
    } else {
        FUZZ_CHECK(o.empty());
        FUZZ_CHECK(e.starts_with("korvane-crypto: ") && e.back() == '\n');
        // One line, whatever the arguments hold: typed text is echoed escaped.
        FUZZ_CHECK(std::count(e.begin(), e.end(), '\n') == 1);
    }
    return 0;
}
