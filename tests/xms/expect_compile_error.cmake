# cmake -DCOMPILER=... -DSOURCE=... -DINCLUDE=... -DGOOD=... -DBAD=... -DMESSAGE=...
#   -P expect_compile_error.cmake
# SOURCE must compile with -DITEM_BYTES=GOOD and fail with -DITEM_BYTES=BAD,
# the compiler's message containing MESSAGE.
cmake_minimum_required(VERSION 3.20)

function(compile item_bytes result_out errors_out)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only -I${INCLUDE} -DITEM_BYTES=${item_bytes} ${SOURCE}
    RESULT_VARIABLE result
    ERROR_VARIABLE errors
    OUTPUT_QUIET)
  set(${result_out} ${result} PARENT_SCOPE)
  set(${errors_out} "${errors}" PARENT_SCOPE)
endfunction()

compile(${GOOD} result errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ITEM_BYTES=${GOOD} does not compile:\n${errors}")
endif()
compile(${BAD} result errors)
if(result EQUAL 0)
  message(FATAL_ERROR "ITEM_BYTES=${BAD} compiles")
endif()
string(FIND "${errors}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "ITEM_BYTES=${BAD} fails, but not with \"${MESSAGE}\":\n${errors}")
endif()
