# add_dos_program: links a 16-bit DOS program against the DOS archives of the
# XMS library. The same file serves this tree (platform/dos/CMakeLists.txt)
# and the installed kit (XmsArrayConfig.cmake); in both the archives are the
# targets XmsArray::dos_xms, XmsArray::dos_console and XmsArray::dos_platform,
# and the global property XMS_DOS_LINKER_SCRIPT names the linker script.
#
# add_dos_program(NAME SOURCES file...
#                 [INCLUDES dir...] [LIBRARIES target...] [OUTPUT_DIRECTORY dir]
#                 [STACK_MARGIN bytes] [PRINTF_FLOAT OFF])
#
# Compiles the sources with the DOS flags (the C++ compiler must be g++) and
# links them with the DOS archives and any further DOS libraries into
# OUTPUT_DIRECTORY/NAME.EXE (default ${CMAKE_BINARY_DIR}/dos), with NAME.elf
# (symbols) and NAME.map (link map) beside it. NAME is a DOS file name: upper
# case, at most 8 characters. Relative paths count from the calling
# directory. The CMake target is dos_<name in lower case>. STACK_MARGIN: the
# room the near heap leaves below the stack pointer (default 16384 bytes,
# docs/library.md, "The DOS memory model"). The EXE is removed before every
# link, so that a link that fails leaves none. PRINTF_FLOAT OFF: printf and
# its kin without %f, %e, %g and %a (newlib's integer-only formatter, about
# 14 KB less code); they then print such a conversion's letter and take no
# argument for it. Every program made is named in the global property
# XMS_DOS_PROGRAMS, in the order made (this tree's tests check each one).
include_guard(GLOBAL)

# The DOS programs' system headers, in the order they are searched (the DOS
# flags take -nostdinc): for C++ the DOS configuration of libstdc++
# (shim_dirs) and then the compiler's own libstdc++ headers; for both
# languages the C library's (c_dirs: newlib's) and then the compiler's own
# (stddef.h, stdarg.h, float.h). The host's C library headers are never
# searched. The compiler's folders are asked of it once per build tree.
function(xms_dos_system_include_options out shim_dirs c_dirs)
  if(NOT DEFINED CACHE{XMS_DOS_CXX_INCLUDE_DIRS})
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m16 -xc++ -E -v -
                    INPUT_FILE /dev/null OUTPUT_QUIET ERROR_VARIABLE text RESULT_VARIABLE status)
    string(REGEX MATCH "#include <...> search starts here:\n(.*)\nEnd of search list" found "${text}")
    string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
    set(cxx_dirs "")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" dir)
      if(dir MATCHES "/c\\+\\+/")
        list(APPEND cxx_dirs ${dir})
      endif()
    endforeach()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -m16 -print-file-name=include
                    OUTPUT_VARIABLE gcc_dir OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR NOT cxx_dirs OR NOT IS_DIRECTORY "${gcc_dir}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} -m16 names no libstdc++ headers or no include folder of its own")
    endif()
    set(XMS_DOS_CXX_INCLUDE_DIRS "${cxx_dirs}" CACHE INTERNAL "libstdc++'s headers for -m16")
    set(XMS_DOS_GCC_INCLUDE_DIR "${gcc_dir}" CACHE INTERNAL "the compiler's own headers for -m16")
  endif()
  set(options -nostdinc)
  foreach(dir IN LISTS shim_dirs XMS_DOS_CXX_INCLUDE_DIRS)
    list(APPEND options "$<$<COMPILE_LANGUAGE:CXX>:-isystem${dir}>")
  endforeach()
  foreach(dir IN LISTS c_dirs XMS_DOS_GCC_INCLUDE_DIR)
    list(APPEND options "-isystem${dir}")
  endforeach()
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

function(add_dos_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_DIRECTORY;STACK_MARGIN;PRINTF_FLOAT" "SOURCES;LIBRARIES;INCLUDES")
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
  set_property(GLOBAL APPEND PROPERTY XMS_DOS_PROGRAMS ${name})
  target_include_directories(${target} PRIVATE ${arg_INCLUDES})
  target_link_libraries(${target} PRIVATE ${arg_LIBRARIES}
    XmsArray::dos_xms XmsArray::dos_console XmsArray::dos_platform)
  target_link_options(${target} PRIVATE -Wl,-Map,${output_dir}/${name}.map)
  if(DEFINED arg_STACK_MARGIN)
    if(NOT arg_STACK_MARGIN MATCHES "^[0-9]+$" OR arg_STACK_MARGIN LESS 1024 OR arg_STACK_MARGIN GREATER 60000)
      message(FATAL_ERROR "add_dos_program(${name}): STACK_MARGIN is a number of bytes from 1024 to 60000")
    endif()
    target_link_options(${target} PRIVATE -Wl,--defsym=__heap_stack_margin=${arg_STACK_MARGIN})
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    SUFFIX .elf
    RUNTIME_OUTPUT_DIRECTORY ${output_dir}
    LINK_DEPENDS "${script}")
  if(DEFINED arg_PRINTF_FLOAT AND NOT arg_PRINTF_FLOAT)
    target_link_options(${target} PRIVATE -Wl,--defsym=_vfprintf_r=_vfiprintf_r
                                          -Wl,--defsym=_svfprintf_r=_svfiprintf_r)
  endif()
  # The EXE goes before the link and comes back only from a linked ELF: a
  # link that fails leaves no EXE of an older build to be run by mistake.
  add_custom_command(TARGET ${target} PRE_LINK
    COMMAND ${CMAKE_COMMAND} -E rm -f ${output_dir}/${name}.EXE
    VERBATIM)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${target}> ${output_dir}/${name}.EXE
    BYPRODUCTS ${output_dir}/${name}.EXE
    VERBATIM)
endfunction()
