#pragma once
// Runs the registered benchmarks and prints, for every pair named "<case>/baseline"
// and "<case>/ours", how the two compare.

namespace bench {

int runWithRatios(int argc, char** argv);

} // namespace bench
