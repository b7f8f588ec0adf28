# Runs the tool and wants both its exit code and its output: CTest's own PASS_REGULAR_EXPRESSION
# would pass a test whatever the code.
# Usage: cmake -P tool_expect.cmake -- CODE PATTERN TOOL ARGS...
# PATTERN is a CMake regular expression matched against standard output and error together. The
# tool runs with ORVANE_TOOL_PRELOAD as its LD_PRELOAD (the sanitizer builds'), this script
# without.
set(first 0)
foreach(i RANGE ${CMAKE_ARGC})
  if("${CMAKE_ARGV${i}}" STREQUAL "--")
    math(EXPR first "${i} + 1")
    break()
  endif()
endforeach()
math(EXPR pattern_at "${first} + 1")
math(EXPR command_at "${first} + 2")
math(EXPR last "${CMAKE_ARGC} - 1")
set(want "${CMAKE_ARGV${first}}")
set(pattern "${CMAKE_ARGV${pattern_at}}")
# Each argument bracket-quoted, so that an empty one or one with a semicolon stays as it is.
set(run "execute_process(COMMAND")
foreach(i RANGE ${command_at} ${last})
  string(APPEND run " [==[${CMAKE_ARGV${i}}]==]")
endforeach()
string(APPEND run " RESULT_VARIABLE code OUTPUT_VARIABLE output ERROR_VARIABLE output)")

set(ENV{LD_PRELOAD} "$ENV{ORVANE_TOOL_PRELOAD}")
cmake_language(EVAL CODE "${run}")
message("${output}")
if(NOT code STREQUAL want)
  message(FATAL_ERROR "exit ${code}, wanted ${want}")
endif()
if(NOT output MATCHES "${pattern}")
  message(FATAL_ERROR "the output does not match: ${pattern}")
endif()
