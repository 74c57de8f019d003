/*
 * Entry point that hands arguments and standard streams to runCalculator.
 */
#include "Calculator.h"

#include <iostream>

int main(int argc, char** argv) {
    return korvane::crypto::runCalculator(argc, argv, std::cin, std::cout, std::cerr);
}
