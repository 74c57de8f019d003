// The report texts of event and result parameters: any value the control may
// pass, and any name and text an entry may carry.
#include "FuzzSupport.h"
#include "ReportLog.h"
#include "ReportNames.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace korvane::console;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const auto resultCode = in.ConsumeIntegral<int32_t>();
    const auto extended = in.ConsumeIntegral<int32_t>();
    const auto locus = in.ConsumeIntegral<int32_t>();
    const auto response = in.ConsumeIntegral<int32_t>();
    const int seconds = in.ConsumeIntegralInRange(0, 86399);
    const std::string name = in.ConsumeRandomLengthString(64);
    const std::string text = in.ConsumeRemainingBytesAsString();

    (void)resultCodeName(resultCode);
    (void)extendedName(extended);
    (void)statusUpdateName(resultCode);
    (void)checkHealthLevelName(resultCode);
    FUZZ_CHECK(!errorResponseName(response).empty());
    FUZZ_CHECK(errorLocusText(locus).starts_with("\r\n\t\tErrorLocus = "));

    const std::string result = resultText(resultCode, extended);
    FUZZ_CHECK(result.starts_with(resultCode == 0 ? "Succeeded!" : "Failed!"));

    const std::string entry = formatEntry(QTime(0, 0).addSecs(seconds), name, text);
    FUZZ_CHECK(entry.size() == 8 + 1 + name.size() + 2 + text.size() + 2);
    FUZZ_CHECK(entry.ends_with("\r\n"));
    return 0;
}
