# Registers a scenario script's tests as the script lists them
# (tests/support/scenario.py: each test is declared at its case):
#
#   add_scenario_tests(SCRIPT)
#
# The script names the programs it runs (--list-programs), by their DOS
# names. Every test of the script is told where the host builds of those
# programs are (--host-program NAME=FILE, for each one that has a host twin:
# add_portable_program, add_host_twin). A host test runs the script with
# --host; a DOS test with --dos, this tree's harness, build/dos, the DOS
# programs this build makes and the ones it ships (--dos-programs and
# --shipped-programs, for the cases that check each one) and the DOS
# toolchain's binutils (--objcopy, --nm, --objdump, for the cases that look
# into the built files), once for each of its engines (add_dos_engine_test);
# a files test likewise without an engine, labelled dos. Without XMS_DOS only
# the host tests are registered; with it, a program the script names that the
# build does not make is an error here. The script is asked again whenever
# it changes.
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/dos_engines.cmake)
set(XMS_SCENARIO_SKELETON
  ${CMAKE_CURRENT_LIST_DIR}/scenario.py ${CMAKE_CURRENT_LIST_DIR}/platforms.py)

# The output of `script ARGS...`, which must succeed.
function(xms_ask_script out script)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${script} ${ARGN}
    OUTPUT_VARIABLE answer ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${script} ${ARGN} failed: ${errors}")
  endif()
  string(STRIP "${answer}" answer)
  string(REPLACE "\n" ";" answer "${answer}")
  set(${out} "${answer}" PARENT_SCOPE)
endfunction()

function(add_scenario_tests script)
  get_filename_component(script ${script} ABSOLUTE)
  set(command ${Python3_EXECUTABLE} ${script})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${script} ${XMS_SCENARIO_SKELETON})

  # Where the host builds of the script's programs are.
  xms_ask_script(programs ${script} --list-programs)
  get_property(twins GLOBAL PROPERTY XMS_HOST_TWINS)
  get_property(dos_programs GLOBAL PROPERTY XMS_DOS_PROGRAMS)
  foreach(program IN LISTS programs)
    foreach(twin IN LISTS twins)
      if(twin MATCHES "^${program}=(.*)$")
        list(APPEND command --host-program ${program}=$<TARGET_FILE:${CMAKE_MATCH_1}>)
      endif()
    endforeach()
    if(XMS_DOS AND NOT program IN_LIST dos_programs)
      message(FATAL_ERROR "${script} runs ${program}, which no add_dos_program makes "
                          "(before tests/scenarios/ is configured)")
    endif()
  endforeach()

  # The shipped programs: the portable programs of programs/.
  get_property(shipped DIRECTORY ${PROJECT_SOURCE_DIR}/programs PROPERTY XMS_PROGRAMS)
  list(JOIN shipped "," shipped)
  list(JOIN dos_programs "," dos_programs)
  set(listing_options "--shipped-programs=${shipped}")
  if(XMS_DOS)
    list(APPEND listing_options "--dos-programs=${dos_programs}")
  endif()
  xms_ask_script(lines ${script} --list ${listing_options})

  set(dos_command ${command} --dos --harness ${PROJECT_SOURCE_DIR}/tools/dosbox-run
      --programs ${CMAKE_BINARY_DIR}/dos ${listing_options}
      --objcopy ${CMAKE_OBJCOPY} --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP})
  foreach(line IN LISTS lines)
    separate_arguments(words UNIX_COMMAND "${line}")
    list(POP_FRONT words name platform engines timeout)
    string(REPLACE "," ";" engines "${engines}")
    if(platform STREQUAL "host")
      add_test(NAME ${name} COMMAND ${command} --host ${words})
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
