cmake_policy(SET CMP0057 NEW)  # IN_LIST
# cmake -DOBJDUMP=... -DPROGRAM=... -P check-imports.cmake: fails unless PROGRAM imports
# only DLLs that every Windows has, keeps its COFF symbol table (the crash capture names
# frames from it) and has no DWARF left in it.
execute_process(COMMAND "${OBJDUMP}" -p -h "${PROGRAM}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} failed on ${PROGRAM}")
endif()
set(system_dlls advapi32 bcrypt crypt32 gdi32 iphlpapi kernel32 msvcrt ntdll ole32 oleaut32 shell32 shcore
    user32 winhttp ws2_32 ucrtbase)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "DLL Name: ([^ \n]+)\\.[dD][lL][lL]" "\\1" dll "${line}")  # "IPHLPAPI.DLL" too
  string(TOLOWER "${dll}" dll)
  string(STRIP "${dll}" dll)
  if(NOT dll IN_LIST system_dlls AND NOT dll MATCHES "^api-ms-win-")
    message(FATAL_ERROR "${PROGRAM} imports ${line}, which is not a system DLL")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
if(NOT dump MATCHES "Time/Date")
  message(FATAL_ERROR "no PE header in the dump of ${PROGRAM}")
endif()
if(dump MATCHES "\\.debug_info")
  message(FATAL_ERROR "${PROGRAM} still holds its DWARF data")
endif()
execute_process(COMMAND "${OBJDUMP}" -f "${PROGRAM}" OUTPUT_VARIABLE head)
if(NOT head MATCHES "HAS_SYMS")
  message(FATAL_ERROR "${PROGRAM} has lost its symbol table: crash files would name no function")
endif()
