# The PHP that php-config describes, for the front end and the tests: no PHP
# version or API number is written in anywhere else. Sets
# TESSARIN_PHP_CONFIG, TESSARIN_PHP_CLI (its CLI binary), TESSARIN_RUN_TESTS_PHP
# (its run-tests.php, from the -dev package), TESSARIN_PHP_FPM (the php-fpm
# of the same build, where installed) and TESSARIN_PHP_EXTENSION_DIR_DEFAULT,
# TESSARIN_PHP_CONFIG_DIR (where its ini files live, e.g. /etc/php/X.Y),
# TESSARIN_GEN_STUB_PHP and TESSARIN_PHP_PARSER_DIR (gen_stub.php and its parser).
find_program(TESSARIN_PHP_CONFIG php-config)
if(NOT TESSARIN_PHP_CONFIG)
  if("php" IN_LIST TESSARIN_PARTS)
    message(FATAL_ERROR "php-config not found: PHP's -dev package is not installed (scripts/install-deps)")
  endif()
  return()
endif()
function(tessarin_php_config var option)
  execute_process(COMMAND ${TESSARIN_PHP_CONFIG} ${option} OUTPUT_VARIABLE out
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
tessarin_php_config(TESSARIN_PHP_CLI --php-binary)
tessarin_php_config(TESSARIN_PHP_EXTENSION_DIR_DEFAULT --extension-dir)
tessarin_php_config(php_prefix --prefix)
tessarin_php_config(php_scan_dir --ini-dir)
# The CLI's scan folder is CONFIG_DIR/cli/conf.d.
get_filename_component(php_sapi_dir "${php_scan_dir}" DIRECTORY)
get_filename_component(TESSARIN_PHP_CONFIG_DIR "${php_sapi_dir}" DIRECTORY)
set(TESSARIN_RUN_TESTS_PHP "")
if(EXISTS ${TESSARIN_PHP_EXTENSION_DIR_DEFAULT}/build/run-tests.php)
  set(TESSARIN_RUN_TESTS_PHP ${TESSARIN_PHP_EXTENSION_DIR_DEFAULT}/build/run-tests.php)
endif()
# gen_stub.php (the -dev package) and Debian's PHP-Parser, which it needs, make
# the front end's argument information from its stub.
set(TESSARIN_GEN_STUB_PHP "")
if(EXISTS ${TESSARIN_PHP_EXTENSION_DIR_DEFAULT}/build/gen_stub.php)
  set(TESSARIN_GEN_STUB_PHP ${TESSARIN_PHP_EXTENSION_DIR_DEFAULT}/build/gen_stub.php)
endif()
find_path(TESSARIN_PHP_PARSER_DIR PhpParser/Parser/Php7.php PATHS /usr/share/php NO_DEFAULT_PATH)
# php-fpm carries the CLI's program suffix (php8.4, php-fpm8.4).
get_filename_component(php_cli_name "${TESSARIN_PHP_CLI}" NAME)
string(REGEX REPLACE "^php" "" php_suffix "${php_cli_name}")
find_program(TESSARIN_PHP_FPM NAMES php-fpm${php_suffix} PATHS ${php_prefix}/sbin NO_DEFAULT_PATH)
if(NOT TESSARIN_RUN_TESTS_PHP AND NOT TESSARIN_PRODUCT_ONLY AND "php" IN_LIST TESSARIN_PARTS)
  message(FATAL_ERROR "run-tests.php not found in ${TESSARIN_PHP_EXTENSION_DIR_DEFAULT}/build: "
    "the .phpt suites cannot run (PHP's -dev package)")
endif()
