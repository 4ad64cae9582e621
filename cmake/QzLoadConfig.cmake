# The load configuration of the shipped programs (src/win/load_config.cpp):
# linked into each and entered in its data directory after the link, which
# the toolchain's linker does not do (cmake/qz_set_load_config.py, from the
# link map; the program is stripped).  A step after the link must be added
# in the program's own directory: qz_target_defaults calls this for each
# target of QZ_SHIPPED_PROGRAMS in the shipping build.
function(qz_add_load_config target)
  if(NOT TARGET qzloadconfig)
    add_library(qzloadconfig OBJECT ${PROJECT_SOURCE_DIR}/src/win/load_config.cpp)
    target_include_directories(qzloadconfig PRIVATE ${PROJECT_SOURCE_DIR}/src)
    qz_target_defaults(qzloadconfig)
  endif()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(map $<TARGET_FILE_DIR:${target}>/$<TARGET_FILE_BASE_NAME:${target}>.map)
  target_link_libraries(${target} PRIVATE qzloadconfig)
  # Nothing refers to the structure: naming its symbol keeps it from section
  # garbage collection (i686 names carry a leading underscore).
  target_link_options(${target} PRIVATE -Wl,--require-defined=__load_config_used -Wl,-Map=${map})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/qz_set_load_config.py
            $<TARGET_FILE:${target}> ${map}
    VERBATIM)
endfunction()
