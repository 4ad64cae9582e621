# Fails when the file FILE is larger than 110 % of RECORDED bytes, the size
# recorded for it in cmake/QzShipping.cmake, or larger than MAXIMUM bytes
# when that is given (a limit no record raises).
#   cmake -DFILE=... -DRECORDED=... [-DMAXIMUM=...] -P QzCheckSize.cmake
cmake_minimum_required(VERSION 3.25)
file(SIZE "${FILE}" size)
math(EXPR budget "${RECORDED} * 110 / 100")
if(size GREATER budget)
  message(FATAL_ERROR "${FILE} is ${size} bytes, over its budget of ${budget} "
                      "(110 % of the recorded ${RECORDED}); make it smaller, or raise the "
                      "recorded size in cmake/QzShipping.cmake if a feature needs the room")
endif()
if(MAXIMUM AND size GREATER MAXIMUM)
  message(FATAL_ERROR "${FILE} is ${size} bytes, over its limit of ${MAXIMUM} bytes "
                      "(cmake/QzShipping.cmake); make it smaller")
endif()
