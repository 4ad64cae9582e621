# cmake -DFILE=<program> -P QzCheckNoFaultSeam.cmake
# Fails when the program carries the test layer's fault seam: its operation
# names ("fault-seam:...", src/win/fault_seam.cpp) are in every program that
# links it.
file(STRINGS "${FILE}" found REGEX "fault-seam:" LIMIT_COUNT 1)
if(found)
  message(FATAL_ERROR "${FILE} carries the fault seam of the test builds: ${found}")
endif()
message(STATUS "${FILE}: no fault seam")
