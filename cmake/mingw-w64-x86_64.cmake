# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers.
#
# The -posix compilers, because the win32-thread ones lack std::thread. Every
# program links statically (libgcc, libstdc++, winpthread), so it imports
# system DLLs only. Libraries come from /usr/x86_64-w64-mingw32 (zlib) and from
# the prefix that scripts/cross-libs builds (TOLVANE_WIN_PREFIX); when that is
# not given, configuring runs the script, which builds the prefix once per
# recipe and otherwise returns at once.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOLVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOLVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOLVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOLVANE_MINGW_TRIPLET}-windres)

# CMake guesses binutils from the compiler's name, which the -posix suffix
# defeats; the host's ar would write an archive index without the COFF symbols.
foreach(_tool AR RANLIB NM OBJCOPY OBJDUMP STRIP DLLTOOL)
  string(TOLOWER ${_tool} _name)
  find_program(CMAKE_${_tool} ${TOLVANE_MINGW_TRIPLET}-${_name} REQUIRED NO_CMAKE_FIND_ROOT_PATH)
endforeach()

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The prefix: given on the command line, inherited by try_compile (through the
# environment as well, since a try_compile project reads this file again), or
# asked of the script.
if(NOT TOLVANE_WIN_PREFIX)
  if(NOT "$ENV{TOLVANE_WIN_PREFIX}" STREQUAL "")
    set(_tolvane_prefix "$ENV{TOLVANE_WIN_PREFIX}")
  else()
    get_filename_component(_tolvane_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/cross-libs" ABSOLUTE)
    message(STATUS "Windows libraries: running ${_tolvane_script} (a cold build takes minutes)")
    execute_process(COMMAND "${_tolvane_script}"
      OUTPUT_VARIABLE _tolvane_out
      RESULT_VARIABLE _tolvane_rc)
    if(NOT _tolvane_rc EQUAL 0)
      message(FATAL_ERROR "scripts/cross-libs failed (${_tolvane_rc}); its messages are above")
    endif()
    # The path is the last line; anything before it is not ours to read.
    string(STRIP "${_tolvane_out}" _tolvane_out)
    string(REGEX REPLACE "^.*\n" "" _tolvane_prefix "${_tolvane_out}")
  endif()
  if(NOT IS_DIRECTORY "${_tolvane_prefix}")
    message(FATAL_ERROR "TOLVANE_WIN_PREFIX '${_tolvane_prefix}' is not a folder")
  endif()
  set(TOLVANE_WIN_PREFIX "${_tolvane_prefix}" CACHE PATH
    "Prefix of the cross-built Windows libraries (scripts/cross-libs prints it)")
endif()
set(ENV{TOLVANE_WIN_PREFIX} "${TOLVANE_WIN_PREFIX}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOLVANE_WIN_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TOLVANE_MINGW_TRIPLET} "${TOLVANE_WIN_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib by its static archive: the import library beside it would make every
# program load zlib1.dll. FindZLIB takes these as found.
set(ZLIB_LIBRARY /usr/${TOLVANE_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "Static zlib for Windows")
set(ZLIB_INCLUDE_DIR /usr/${TOLVANE_MINGW_TRIPLET}/include CACHE PATH "zlib headers for Windows")
