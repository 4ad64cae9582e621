// The figures both benchmark extractors print: the time of their file step
// and the peak working set of the process.
#pragma once

#include <windows.h>

#include <psapi.h>  // after windows.h, which it needs

#include <cstdio>

namespace qz {
namespace bench {

// Started when constructed; Print() writes
// "files_ms=N cpu_ms=N peak_kib=N": the wall time, the user and kernel time
// of the process (on a loaded machine the steadier of the two) and the peak
// working set.
class TStepTimer {
 public:
  TStepTimer() : cpuStart_(CpuTime()) {
    QueryPerformanceFrequency(&frequency_);
    QueryPerformanceCounter(&start_);
  }
  void Print() const {
    LARGE_INTEGER end;
    QueryPerformanceCounter(&end);
    const unsigned long long cpu = CpuTime() - cpuStart_;
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof memory);
    std::printf("files_ms=%lld cpu_ms=%llu peak_kib=%llu\n",
                (end.QuadPart - start_.QuadPart) * 1000 / frequency_.QuadPart, cpu / 10000,
                static_cast<unsigned long long>(memory.PeakWorkingSetSize / 1024));
  }

 private:
  // User plus kernel time of the process, in 100 ns units.
  static unsigned long long CpuTime() {
    FILETIME created, exited, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) {
      return 0;
    }
    const auto value = [](const FILETIME& t) {
      return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return value(kernel) + value(user);
  }

  LARGE_INTEGER frequency_;
  LARGE_INTEGER start_;
  unsigned long long cpuStart_;
};

}  // namespace bench
}  // namespace qz
