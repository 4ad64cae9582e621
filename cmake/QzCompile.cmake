# Compiler settings shared by every target of the project.

# Narrow literals are GB2312/GBK in every build, native tests included, so
# the tests compare the very bytes the Windows programs contain.
add_compile_options(-finput-charset=UTF-8 -fexec-charset=GBK)

if(QZ_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # ANSI API throughout.  The headers offer what Windows 95 and NT 4.0
  # have, with the shell of Windows 95 (so they hide what came later); the
  # finer line to NT 3.51 is drawn by the import check (docs/imports.md), and
  # the program looks up at run time what not every system has
  # (win/proc_address.h).
  add_compile_definitions(WINVER=0x0400 _WIN32_WINNT=0x0400 _WIN32_IE=0x0200
                          STRICT NOMINMAX)
endif()

# A toolchain that links another C runtime than the compiler's default
# (mingw-i686.cmake) names all the libraries itself.
if(QZ_RUNTIME_LIBRARIES)
  string(APPEND CMAKE_EXE_LINKER_FLAGS " -nodefaultlibs")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS " -nodefaultlibs")
  string(CONCAT runtime_libraries ${QZ_RUNTIME_LIBRARIES})
  foreach(lang C CXX)
    string(APPEND CMAKE_${lang}_STANDARD_LIBRARIES " ${runtime_libraries}")
  endforeach()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/QzLoadConfig.cmake)

# Warnings are errors for the project's own targets (not for GoogleTest).
# In the shipping build a shipped program (QZ_SHIPPED_PROGRAMS) also gets
# its load configuration here, in its own directory (cmake/QzLoadConfig.cmake).
function(qz_target_defaults target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Werror -Wshadow -Wnon-virtual-dtor
    -Wcast-qual -Wformat=2 -Wundef -Wmissing-declarations)
  if(QZ_SHIPPING AND target IN_LIST QZ_SHIPPED_PROGRAMS)
    qz_add_load_config(${target})
  endif()
endfunction()
