# Every DOS test runs on both engines of tools/dosbox-run, DOSBox 0.74 and
# DOSBox-X, each with its own XMS driver, as separate tests named after the
# engine.
#
#   add_dos_engine_test(NAME COMMAND command... [ENGINES engine...]
#                       [TIMEOUT seconds] [FIXTURES_REQUIRED fixture...])
#
# adds NAME.dosbox and NAME.dosbox-x (or only the ENGINES given), each running
# the command with "--engine ENGINE" appended, labelled "dos" and the engine's
# name (ctest -L dosbox-x). The command takes --engine dosbox|dosbox-x, as
# the scenario scripts do (tests/support/scenario.py). The harness takes
# this build's DBERR.EXE, which shows it each command's standard error.
include_guard(GLOBAL)

function(add_dos_engine_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "COMMAND;ENGINES;FIXTURES_REQUIRED")
  if(NOT arg_COMMAND)
    message(FATAL_ERROR "add_dos_engine_test(${name}): no COMMAND")
  endif()
  if(NOT arg_ENGINES)
    set(arg_ENGINES dosbox dosbox-x)
  endif()
  if(NOT arg_TIMEOUT)
    set(arg_TIMEOUT 180)
  endif()
  foreach(engine IN LISTS arg_ENGINES)
    add_test(NAME ${name}.${engine} COMMAND ${arg_COMMAND} --engine ${engine})
    set_tests_properties(${name}.${engine} PROPERTIES
      TIMEOUT ${arg_TIMEOUT} LABELS "dos;${engine}"
      ENVIRONMENT "DOSBOX_RUN_DBERR=${CMAKE_BINARY_DIR}/dos/DBERR.EXE")
    if(arg_FIXTURES_REQUIRED)
      set_tests_properties(${name}.${engine} PROPERTIES
        FIXTURES_REQUIRED "${arg_FIXTURES_REQUIRED}")
    endif()
  endforeach()
endfunction()
