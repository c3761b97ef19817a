# tessarin_test_needing(TOOL REASON NAME name COMMAND ...): add_test(NAME name
# COMMAND ...) where the variable TOOL is set (a program found, say); else a
# test of the same name that reports itself skipped, REASON in its output.
# A machine without some test tool lists the same tests as any other.
function(tessarin_test_needing tool reason)
  if(${tool})
    add_test(${ARGN})
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 test "" NAME "")
  message(NOTICE "${test_NAME} is skipped: ${reason}")
  add_test(NAME ${test_NAME} COMMAND ${CMAKE_COMMAND} -E echo "skipped: ${reason}")
  set_tests_properties(${test_NAME} PROPERTIES SKIP_REGULAR_EXPRESSION "^skipped: ")
endfunction()
