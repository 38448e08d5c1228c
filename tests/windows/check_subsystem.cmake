# Checks the subsystem an executable's header names, with the MinGW objdump:
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<exe> "-DWANT=00000002 (Windows GUI)" -P check_subsystem.cmake
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed (${rc}): ${err}")
endif()
string(REGEX MATCH "Subsystem[ \t]+[0-9a-fA-F]+[ \t]+\\([^)\n]*\\)" line "${out}")
if(NOT line)
  message(FATAL_ERROR "${PROGRAM}: no Subsystem line in the header")
endif()
string(REGEX REPLACE "[ \t]+" " " line "${line}")
if(NOT line STREQUAL "Subsystem ${WANT}")
  message(FATAL_ERROR "${PROGRAM}: header says \"${line}\", want \"Subsystem ${WANT}\"")
endif()
message(STATUS "${PROGRAM}: ${line}")
