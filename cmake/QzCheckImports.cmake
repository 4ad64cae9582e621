# Fails unless every DLL and function the PE file FILE imports is on the
# allowlist ALLOWLIST (docs/imports.md) and its subsystem version is 4.0.
# Names the imports that are not on the list.  DLLS, when given, lists (in
# capitals) the only DLLs the file may import at all.
#   cmake -DOBJDUMP=... -DFILE=... -DALLOWLIST=... [-DDLLS=A.DLL;B.DLL] -P QzCheckImports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${FILE} failed")
endif()

# The allowlist's table rows: "| DLL | function | evidence |", where the
# function "*" admits the DLL itself.  DLL names compare in capitals.
file(STRINGS "${ALLOWLIST}" rows REGEX "^\\| *[A-Za-z0-9_.]+ *\\| *[^ |]+ *\\|")
set(allowed "")
foreach(row IN LISTS rows)
  if(row MATCHES "^\\| *([A-Za-z0-9_.]+) *\\| *([^ |]+) *\\| *([^|]*[^ |])")
    string(TOUPPER "${CMAKE_MATCH_1}" dll)
    list(APPEND allowed "${dll}!${CMAKE_MATCH_2}")
  elseif(NOT row MATCHES "^\\| *DLL *\\|")
    message(FATAL_ERROR "${ALLOWLIST}: an entry without evidence: ${row}")
  endif()
endforeach()

# The import tables: "\tDLL Name: KERNEL32.dll", then one line per function,
# "\t<hint-name RVA>\t <ordinal>  <name>", up to an empty line.
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(problems "")
set(dll "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^\tDLL Name: (.+)$")
    string(TOUPPER "${CMAKE_MATCH_1}" dll)
    math(EXPR count "${count} + 1")
    if(NOT "${dll}!*" IN_LIST allowed)
      string(APPEND problems "\n  DLL ${dll}")
    endif()
    if(DLLS AND NOT dll IN_LIST DLLS)
      string(APPEND problems "\n  DLL ${dll} (this program imports only ${DLLS})")
    endif()
  elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+ +([^ ]+)$")
    if(NOT "${dll}!${CMAKE_MATCH_1}" IN_LIST allowed)
      string(APPEND problems "\n  ${dll} ${CMAKE_MATCH_1}")
    endif()
  elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +<none> +([0-9]+)$")
    string(APPEND problems "\n  ${dll} by ordinal ${CMAKE_MATCH_1}")
  elseif(line STREQUAL "")
    set(dll "")
  endif()
endforeach()
if(count EQUAL 0)
  string(APPEND problems "\n  no import table found in the dump")
endif()

foreach(field Major Minor)
  if(NOT dump MATCHES "\n${field}SubsystemVersion\t([0-9]+)")
    string(APPEND problems "\n  no ${field}SubsystemVersion in the dump")
  else()
    set(${field} ${CMAKE_MATCH_1})
  endif()
endforeach()
if(NOT "${Major}.${Minor}" STREQUAL "4.0")
  string(APPEND problems "\n  subsystem version ${Major}.${Minor}, not 4.0")
endif()

if(problems)
  message(FATAL_ERROR "${FILE}: not on the allowlist ${ALLOWLIST}:${problems}")
endif()
