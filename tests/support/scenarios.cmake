# Registers a scenario script's tests as the script lists them
# (tests/support/scenario.py: each test is declared at its case):
#
#   add_scenario_tests(SCRIPT [HOST_PROGRAM target] [DOS_ARGUMENTS arg...])
#
# A host test runs the script with --host and the target's file; a DOS test
# with --dos, this tree's harness and build/dos (and DOS_ARGUMENTS), once
# for each of its engines (add_dos_engine_test), a files test likewise
# without an engine, labelled dos. Without XMS_DOS only the host tests are
# registered. The script is asked again whenever it changes.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/dos_engines.cmake)
set(XMS_SCENARIO_SKELETON ${CMAKE_CURRENT_LIST_DIR}/scenario.py)

function(add_scenario_tests script)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "HOST_PROGRAM" "DOS_ARGUMENTS")
  get_filename_component(script ${script} ABSOLUTE)
  set(command ${Python3_EXECUTABLE} ${script})
  execute_process(COMMAND ${command} --list
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${script} --list failed: ${errors}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${script} ${XMS_SCENARIO_SKELETON})

  set(dos_command ${command} --dos --harness ${PROJECT_SOURCE_DIR}/tools/dosbox-run
      --programs ${CMAKE_BINARY_DIR}/dos ${arg_DOS_ARGUMENTS})
  string(STRIP "${listing}" listing)
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    separate_arguments(words UNIX_COMMAND "${line}")
    list(POP_FRONT words name platform engines timeout)
    string(REPLACE "," ";" engines "${engines}")
    if(platform STREQUAL "host")
      if(NOT arg_HOST_PROGRAM)
        message(FATAL_ERROR "${script}: ${name} runs on the host, but there is no HOST_PROGRAM")
      endif()
      add_test(NAME ${name} COMMAND ${command} --host $<TARGET_FILE:${arg_HOST_PROGRAM}> ${words})
      if(NOT timeout STREQUAL "-")
        set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
      endif()
    elseif(NOT XMS_DOS)
      continue()
    elseif(platform STREQUAL "dos")
      set(timeout_option)
      if(NOT timeout STREQUAL "-")
        set(timeout_option TIMEOUT ${timeout})
      endif()
      add_dos_engine_test(${name} ENGINES ${engines} ${timeout_option}
        COMMAND ${dos_command} ${words})
    elseif(platform STREQUAL "files")
      add_test(NAME ${name} COMMAND ${dos_command} ${words})
      set_tests_properties(${name} PROPERTIES LABELS dos)
    else()
      message(FATAL_ERROR "${script}: ${name} has no platform host, dos or files")
    endif()
  endforeach()
endfunction()
