// korvane-crypto: a calculator for testers of secure readers (DUKPT keys, TDES/AES CBC).
#pragma once

#include <cstddef>
#include <iosfwd>

namespace korvane::crypto {

// Exit statuses of the calculator.
inline constexpr int kCalculatorOk = 0;
inline constexpr int kCalculatorUsageError = 2;

// The most standard input a HEX "-" reads (far more than any track data).
inline constexpr std::size_t kMaxStandardInput = 1024 * 1024;

// Runs the calculator as `korvane-crypto` with argv[1..argc-1]; reads standard input (for
// HEX "-") from in, writes the result line to out and error lines to err. Returns the exit
// status: 0 success, 2 any input or usage error (one line on err, nothing on out) or an
// output that cannot be written (one line on err).
int runCalculator(int argc, const char* const* argv, std::istream& in, std::ostream& out,
                  std::ostream& err);

} // namespace korvane::crypto
