# The .phpt suites under the sanitizers: every test that runs PHP finds
# bin/php-sanitize instead of Debian's php, which preloads the sanitizers'
# runtime (and nodeepbind before it) and turns PHP's own allocator off so
# that the sanitizer sees every block.
set(SANITIZE_REAL_PHP "${TESSARIN_PHP_CLI}")
if(NOT SANITIZE_REAL_PHP)
  return()
endif()
add_library(tessarin_nodeepbind MODULE ${CMAKE_CURRENT_LIST_DIR}/nodeepbind.cc)
target_compile_options(tessarin_nodeepbind PRIVATE -fno-sanitize=all)
target_link_options(tessarin_nodeepbind PRIVATE -fno-sanitize=all)
target_link_libraries(tessarin_nodeepbind PRIVATE ${CMAKE_DL_LIBS})
foreach(lib asan ubsan)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${lib}.so
    OUTPUT_VARIABLE sanitize_${lib} OUTPUT_STRIP_TRAILING_WHITESPACE)
endforeach()
set(php_sanitize ${CMAKE_BINARY_DIR}/bin/php-sanitize)
configure_file(${CMAKE_CURRENT_LIST_DIR}/php-sanitize.in ${CMAKE_BINARY_DIR}/php-sanitize.in @ONLY)
file(GENERATE OUTPUT ${php_sanitize} INPUT ${CMAKE_BINARY_DIR}/php-sanitize.in
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
  WORLD_READ WORLD_EXECUTE)
# The PHP that every test folder runs.
set(TESSARIN_PHP_CLI ${php_sanitize})
