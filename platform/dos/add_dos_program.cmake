# add_dos_program: links a 16-bit DOS program against the DOS archives of the
# XMS library. The same file serves this tree (platform/dos/CMakeLists.txt)
# and the installed kit (XmsArrayConfig.cmake); in both the archives are the
# targets XmsArray::dos_xms, XmsArray::dos_console and XmsArray::dos_platform,
# and the global property XMS_DOS_LINKER_SCRIPT names the linker script.
#
# add_dos_program(NAME SOURCES file...
#                 [INCLUDES dir...] [LIBRARIES target...] [OUTPUT_DIRECTORY dir])
#
# Compiles the sources with the DOS flags (the C++ compiler must be g++) and
# links them with the DOS archives and any further DOS libraries into
# OUTPUT_DIRECTORY/NAME.EXE (default ${CMAKE_BINARY_DIR}/dos), with NAME.elf
# (symbols) and NAME.map (link map) beside it. NAME is a DOS file name: upper
# case, at most 8 characters. Relative paths count from the calling
# directory. The CMake target is dos_<name in lower case>.
include_guard(GLOBAL)

function(add_dos_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES;INCLUDES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "add_dos_program(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "add_dos_program(${name}): no SOURCES")
  endif()
  if(NOT name MATCHES "^[A-Z0-9_-]+$")
    message(FATAL_ERROR "add_dos_program(${name}): a DOS name has upper-case letters, digits, _ and - only")
  endif()
  string(LENGTH "${name}" length)
  if(length GREATER 8)
    message(FATAL_ERROR "add_dos_program(${name}): DOS names have at most 8 characters")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "add_dos_program(${name}): DOS programs need g++ (-m16), "
                        "not ${CMAKE_CXX_COMPILER_ID}")
  endif()
  get_property(script GLOBAL PROPERTY XMS_DOS_LINKER_SCRIPT)
  set(output_dir ${arg_OUTPUT_DIRECTORY})
  if(NOT output_dir)
    set(output_dir ${CMAKE_BINARY_DIR}/dos)
  endif()

  string(TOLOWER "dos_${name}" target)
  add_executable(${target} ${arg_SOURCES})
  target_include_directories(${target} PRIVATE ${arg_INCLUDES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES}
    XmsArray::dos_xms XmsArray::dos_console XmsArray::dos_platform)
  target_link_options(${target} PRIVATE -Wl,-Map,${output_dir}/${name}.map)
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    SUFFIX .elf
    RUNTIME_OUTPUT_DIRECTORY ${output_dir}
    LINK_DEPENDS "${script}")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${output_dir}/${name}.EXE
    BYPRODUCTS ${output_dir}/${name}.EXE
    VERBATIM)
endfunction()
