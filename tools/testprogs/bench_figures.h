// The figures both benchmark extractors print: the time of their file step
// and the peak working set of the process.
#pragma once

#include <windows.h>

#include <psapi.h>  // after windows.h, which it needs

#include <cstdio>

namespace qz {
namespace bench {

// Started when constructed; Print() writes "files_ms=N peak_kib=N".
class TStepTimer {
 public:
  TStepTimer() {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  void Print() const {
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("files_ms=%lld peak_kib=%llu\n",
                (end.QuadPart - start_.QuadPart) * 1000 / frequency_.QuadPart,
                static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
  }

 private:
  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
};

}  // namespace bench
}  // namespace qz
