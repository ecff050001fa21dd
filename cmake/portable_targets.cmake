# Portable code built for both targets from one list of sources: a library
# and its DOS twin, a program and its DOS build.
#
#   add_portable_library(NAME SOURCES file... [LIBRARIES name...]
#                        [KIT] [DOS_OPTIMIZE_FOR_SPEED])
#
# makes the host library NAME and, in a build with XMS_DOS, its DOS twin
# dos_NAME: the same sources, compiled with the DOS flags. The calling
# directory is the public include directory of both. LIBRARIES names other
# portable libraries by their host names: NAME links them, dos_NAME their
# twins. Portable code reaches the machine only through the platform, so
# each library names it as its own need: NAME links host_platform, dos_NAME
# dos_platform (and with it the DOS flags, which its users need as well).
# The host platform links the library and the console in turn, for their
# interfaces; CMake repeats such a cycle of archives on the link line, so
# they link in any order.
#
# KIT: the library is part of the installed kit (cmake/CMakeLists.txt):
# its include directory is the kit's once installed, and the names the kit
# exports, XmsArray::NAME and XmsArray::dos_NAME, exist in this tree too.
# DOS_OPTIMIZE_FOR_SPEED: the twin is compiled with -O2 rather than -Os
# (platform/dos/CMakeLists.txt).
include_guard(GLOBAL)

function(add_portable_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "KIT;DOS_OPTIMIZE_FOR_SPEED" "" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "add_portable_library(${name} SOURCES ...): ${arg_UNPARSED_ARGUMENTS}")
  endif()
  set(includes $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>)
  if(arg_KIT)
    list(APPEND includes $<INSTALL_INTERFACE:${XMS_INSTALL_INCLUDEDIR}>)
  endif()

  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${includes})
  target_compile_features(${name} PUBLIC cxx_std_17)
  target_link_libraries(${name} PUBLIC ${arg_LIBRARIES} host_platform)
  if(arg_KIT)
    add_library(XmsArray::${name} ALIAS ${name})
  endif()

  if(XMS_DOS)
    list(TRANSFORM arg_LIBRARIES PREPEND dos_)
    add_library(dos_${name} STATIC ${arg_SOURCES})
    target_include_directories(dos_${name} PUBLIC ${includes})
    target_link_libraries(dos_${name} PUBLIC ${arg_LIBRARIES} dos_platform)
    if(arg_DOS_OPTIMIZE_FOR_SPEED)
      set_target_properties(dos_${name} PROPERTIES DOS_OPTIMIZE_FOR_SPEED ON)
    endif()
    if(arg_KIT)
      add_library(XmsArray::dos_${name} ALIAS dos_${name})
    endif()
  endif()
endfunction()

#   add_portable_program(NAME DOS_NAME SOURCES file... [LIBRARIES name...]
#                        [HOST_STATIC_RUNTIME])
#
# makes the host program NAME (build/bin/NAME, on the stand-in driver) and,
# in a build with XMS_DOS, DOS_NAME.EXE (add_dos_program, target
# dos_<dos_name>) from the same sources. Both link the library, the console
# and their platform, and LIBRARIES: portable libraries by their host names,
# whose twins the DOS program links. NAME is the host twin of DOS_NAME
# (add_host_twin), and DOS_NAME is named in the directory property
# XMS_PROGRAMS of the folder that makes it (the tests take the shipped
# programs from programs/'s). HOST_STATIC_RUNTIME: the host program carries
# the little of the C++ runtime it uses instead of mapping all of libstdc++
# (1.1 MB resident), so that its peak memory stays close to its data's
# (xmssort beside GNU sort, docs/performance.md); not under the sanitizers,
# whose runtime wants the shared one.
function(add_portable_program name dos_name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "HOST_STATIC_RUNTIME" "" "SOURCES;LIBRARIES")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_SOURCES)
    message(FATAL_ERROR "add_portable_program(${name} ${dos_name} SOURCES ...): ${arg_UNPARSED_ARGUMENTS}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} xmsarray_host)
  if(arg_HOST_STATIC_RUNTIME AND NOT XMS_SANITIZE)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  add_host_twin(${dos_name} ${name})
  set_property(DIRECTORY APPEND PROPERTY XMS_PROGRAMS ${dos_name})
  if(XMS_DOS)
    list(TRANSFORM arg_LIBRARIES PREPEND dos_)
    add_dos_program(${dos_name} SOURCES ${arg_SOURCES} LIBRARIES ${arg_LIBRARIES})
  endif()
endfunction()

#   add_host_twin(DOS_NAME TARGET)
#
# names the host program TARGET as the host build of the DOS program
# DOS_NAME: the scenarios run it where a case runs DOS_NAME on the host
# (tests/support/scenarios.cmake). The global property XMS_HOST_TWINS holds
# DOS_NAME=TARGET, one an entry.
function(add_host_twin dos_name target)
  set_property(GLOBAL APPEND PROPERTY XMS_HOST_TWINS ${dos_name}=${target})
endfunction()

# The C++ sources of the targets given, as absolute paths: for a build that
# compiles a library's code itself (the fuzz targets, for their coverage
# instrumentation), so that a file added to the library is taken as well.
function(xms_target_sources out)
  set(found)
  foreach(target IN LISTS ARGN)
    get_target_property(sources ${target} SOURCES)
    get_target_property(base ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\.(cpp|cc|cxx)$")
        if(NOT IS_ABSOLUTE "${source}")
          set(source "${base}/${source}")
        endif()
        list(APPEND found "${source}")
      endif()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
