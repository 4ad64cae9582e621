// AddressSanitizer's defaults for the fuzzers (ASAN_OPTIONS still wins).
// Its quarantine keeps 256 MB of freed memory from reuse, so every block
// the readers and writers allocate lands on fresh pages; the page faults
// then cost more than the work itself.  A small quarantine still catches a
// use after free within the same input.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=4";
}
