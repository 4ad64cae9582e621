# Fails unless the PE file FILE carries the application manifest of the
# shipped programs: resource type RT_MANIFEST (24), id 1, asking for the
# execution level LEVEL (highestAvailable unless given) without UI access
# and naming every system from Vista to Windows 10/11 as supported.
#   cmake -DWINDRES=... -DFILE=... [-DLEVEL=...] -P QzCheckManifest.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT LEVEL)
  set(LEVEL highestAvailable)
endif()
# windres writes the resources of a PE file as a script; each string of the
# manifest is one line with its quotes doubled.
execute_process(COMMAND ${WINDRES} -i ${FILE} -O rc OUTPUT_VARIABLE script RESULT_VARIABLE rc
                ERROR_VARIABLE error)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${FILE}: no manifest resource (${WINDRES}: ${error})")
endif()
set(head "\n1 24 /* RT_MANIFEST */\nBEGIN\n")
string(FIND "${script}" "${head}" start)
if(start EQUAL -1)
  message(FATAL_ERROR "${FILE}: no manifest resource (type 24, id 1)")
endif()
string(SUBSTRING "${script}" ${start} -1 manifest)
string(FIND "${manifest}" "\nEND\n" end)
string(SUBSTRING "${manifest}" 0 ${end} manifest)
string(REPLACE "\"\"" "\"" manifest "${manifest}")
set(problems "")
set(wanted
    "<requestedExecutionLevel level=\"${LEVEL}\" uiAccess=\"false\"/>"
    "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>"  # Vista
    "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>"  # 7
    "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>"  # 8
    "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>"  # 8.1
    "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>")  # 10 and 11
foreach(text IN LISTS wanted)
  string(FIND "${manifest}" "${text}" at)
  if(at EQUAL -1)
    string(APPEND problems "\n  missing: ${text}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${FILE}: the manifest resource lacks${problems}")
endif()
