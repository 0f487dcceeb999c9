# Checks a Windows program of this build, run as a test on the build machine:
#   cmake -DOBJDUMP=... -DPROGRAM=file.exe [-DCARRIED=file] -P check-windows-program.cmake
# Fails unless the program
#  - imports from Windows' own DLLs only (everything else is linked in
#    statically: no libstdc++-6.dll, libwinpthread-1.dll, zlib1.dll, ...);
#  - is a GUI program (subsystem 2: no console window opens with it);
#  - carries a manifest that asks for the rights of the user who starts it;
#  - when CARRIED names a file, holds at least that many bytes (the installer
#    carries the launcher).

cmake_minimum_required(VERSION 3.25)

# Windows' own DLLs, in upper case. msvcrt.dll is the C runtime of Windows
# itself that mingw-w64 builds on.
set(system_dlls
  ADVAPI32.DLL BCRYPT.DLL COMCTL32.DLL COMDLG32.DLL CRYPT32.DLL DWMAPI.DLL
  GDI32.DLL IMM32.DLL IPHLPAPI.DLL KERNEL32.DLL MSVCRT.DLL NORMALIZ.DLL
  NTDLL.DLL OLE32.DLL OLEAUT32.DLL OPENGL32.DLL SECUR32.DLL SHELL32.DLL
  SHLWAPI.DLL USER32.DLL USERENV.DLL VERSION.DLL WINHTTP.DLL WINMM.DLL
  WLDAP32.DLL WS2_32.DLL)

foreach(var OBJDUMP PROGRAM)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not given")
  endif()
endforeach()
if(NOT EXISTS "${PROGRAM}")
  message(FATAL_ERROR "${PROGRAM} does not exist")
endif()

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}"
  OUTPUT_VARIABLE headers ERROR_VARIABLE objdump_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${objdump_errors}")
endif()

string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
if(NOT imports)
  message(FATAL_ERROR "${PROGRAM}: no imported DLLs found in the headers")
endif()
set(foreign "")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOUPPER "${dll}" upper)
  if(NOT upper IN_LIST system_dlls)
    list(APPEND foreign "${dll}")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
if(foreign)
  message(FATAL_ERROR "${PROGRAM} imports DLLs that are not Windows' own: ${foreign}")
endif()

if(NOT headers MATCHES "Subsystem[ \t]+00000002")
  message(FATAL_ERROR "${PROGRAM} is not a GUI program (subsystem 2)")
endif()

file(STRINGS "${PROGRAM}" levels REGEX "requestedExecutionLevel")
if(NOT levels MATCHES "level=\"asInvoker\"")
  message(FATAL_ERROR "${PROGRAM} carries no manifest asking for asInvoker")
endif()

if(CARRIED)
  file(SIZE "${PROGRAM}" program_size)
  file(SIZE "${CARRIED}" carried_size)
  if(program_size LESS carried_size)
    message(FATAL_ERROR "${PROGRAM} (${program_size} bytes) cannot hold ${CARRIED} (${carried_size} bytes)")
  endif()
endif()
