# Runs PHP's gen_stub.php on php/tessarin.stub.php with Debian's PHP-Parser in
# place of the copy gen_stub.php would download, then either writes
# php/tessarin_arginfo.h (MODE=write) or fails when it differs from the
# checked-in one (MODE=check). Needs PHP, GEN_STUB, PHP_PARSER (the folder
# holding PhpParser/), SOURCE_DIR and WORK_DIR.
file(READ ${GEN_STUB} script)
# gen_stub.php looks for its parser in PHP-Parser-VERSION beside itself.
if(NOT script MATCHES "\\$version = \"([0-9.]+)\"")
  message(FATAL_ERROR "${GEN_STUB}: no PHP-Parser version found")
endif()
set(parser ${WORK_DIR}/PHP-Parser-${CMAKE_MATCH_1})
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${parser}/lib)
file(CREATE_LINK ${PHP_PARSER}/PhpParser ${parser}/lib/PhpParser SYMBOLIC)
file(COPY ${GEN_STUB} ${SOURCE_DIR}/php/tessarin.stub.php DESTINATION ${WORK_DIR})
get_filename_component(gen_stub_name ${GEN_STUB} NAME)
execute_process(COMMAND ${PHP} ${WORK_DIR}/${gen_stub_name} -f
  ${WORK_DIR}/tessarin.stub.php
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK_DIR}/tessarin_arginfo.h)
  message(FATAL_ERROR "gen_stub.php failed: ${out}")
endif()
set(checked_in ${SOURCE_DIR}/php/tessarin_arginfo.h)
set(differs 0)
if(MODE STREQUAL "write")
  file(COPY ${WORK_DIR}/tessarin_arginfo.h DESTINATION ${SOURCE_DIR}/php)
else()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/tessarin_arginfo.h
                          ${checked_in} RESULT_VARIABLE differs)
endif()
file(REMOVE_RECURSE ${WORK_DIR})
if(differs)
  message(FATAL_ERROR "php/tessarin_arginfo.h is not what gen_stub.php makes of "
    "php/tessarin.stub.php: run `cmake --build build --target arginfo` and commit it")
endif()
