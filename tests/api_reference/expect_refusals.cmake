# Runs Doxygen (DOXYGEN) on the settings DOXYFILE, which name undocumented.h,
# and expects it to fail, naming every declaration called Missing... (in any
# case) and none called Documented....
execute_process(COMMAND ${DOXYGEN} ${DOXYFILE} RESULT_VARIABLE status
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(status EQUAL 0)
  message(FATAL_ERROR "Doxygen passed a header with undocumented declarations")
endif()
foreach(name MissingAfterHeading MissingAfterBody MissingSecond missingField MissingClass
             missingMember)
  if(NOT output MATCHES "${name}[ (]")
    message(FATAL_ERROR "the check did not refuse ${name}")
  endif()
endforeach()
if(output MATCHES "(Member|Compound) [Dd]ocumented[A-Za-z]*")
  message(FATAL_ERROR "the check refused a documented declaration: ${CMAKE_MATCH_0}")
endif()
