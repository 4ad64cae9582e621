// Whether the readers compare checksums.  Always, except in the fuzzing
// build: there mutated input would almost never keep its Adler-32 values
// right, and the fuzzer would only ever see the first check refuse it.  The
// fuzz tree builds a second copy of the readers with
// FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION (the libFuzzer convention) for
// its byte-level targets; no other build may set it.
#pragma once

#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
#if !defined(QZ_FUZZ_BUILD) || !defined(__clang__) || defined(_WIN32)
#error "Checksums may only be skipped in the fuzz tree (clang, QZ_FUZZ)"
#endif
#endif

namespace qz {

#if defined(FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION)
inline constexpr bool kCompareChecksums = false;
#else
inline constexpr bool kCompareChecksums = true;
#endif

}  // namespace qz
