# Which omniORB the build links: "private" (Debian's source package of the
# installed omniORB with the patches of omniorb/VERSION/, built once per
# machine by scripts/build-omniorb and installed beside the extension and
# tessarin-ird) or "system" (Debian's libomniorb4, for distributions that
# ship their own). PkgConfig::OMNIORB is the target either way.
set(TESSARIN_OMNIORB "system" CACHE STRING "omniORB to build against: private or system")
set_property(CACHE TESSARIN_OMNIORB PROPERTY STRINGS private system)

if(TESSARIN_OMNIORB STREQUAL "private")
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/build-omniorb
    OUTPUT_VARIABLE TESSARIN_OMNIORB_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "scripts/build-omniorb failed (-DTESSARIN_OMNIORB=system builds against Debian's omniORB)")
  endif()
  set(ENV{PKG_CONFIG_PATH} "${TESSARIN_OMNIORB_PREFIX}/lib/pkgconfig")
  # The private libraries only: each is found in its own folder and nowhere else.
  set(omniorb_find_root NO_CMAKE_PATH NO_CMAKE_ENVIRONMENT_PATH)
elseif(TESSARIN_OMNIORB STREQUAL "system")
  unset(ENV{PKG_CONFIG_PATH})
  set(TESSARIN_OMNIORB_PREFIX "")
else()
  message(FATAL_ERROR "TESSARIN_OMNIORB is private or system, not ${TESSARIN_OMNIORB}")
endif()

# pkg-config runs again on every configure, so that a change of choice (or a
# new private build) reaches the cached library paths.
unset(__pkg_config_checked_OMNIORB CACHE)
foreach(lib IN ITEMS omniORB4 omniDynamic4 omnithread)
  unset(pkgcfg_lib_OMNIORB_${lib} CACHE)
endforeach()
pkg_check_modules(OMNIORB REQUIRED IMPORTED_TARGET omniORB4 omniDynamic4 omnithread4)
pkg_get_variable(TESSARIN_OMNIORB_INCLUDEDIR omniORB4 includedir)
if(TESSARIN_OMNIORB_PREFIX)
  foreach(lib IN ITEMS omniORB4 omniDynamic4 omnithread)
    string(FIND "${pkgcfg_lib_OMNIORB_${lib}}" "${TESSARIN_OMNIORB_PREFIX}/" at)
    if(NOT at EQUAL 0)
      message(FATAL_ERROR "lib${lib} found at ${pkgcfg_lib_OMNIORB_${lib}}, not in ${TESSARIN_OMNIORB_PREFIX}")
    endif()
  endforeach()
endif()
# The SSL transport has no pkg-config file: it lies beside libomniORB4, of
# the same build (Debian's libomniorb4-dev, or the private build).
get_filename_component(omniorb_lib_dir "${pkgcfg_lib_OMNIORB_omniORB4}" DIRECTORY)
unset(TESSARIN_OMNISSL_LIBRARY CACHE)
find_library(TESSARIN_OMNISSL_LIBRARY omnisslTP4 PATHS ${omniorb_lib_dir} NO_DEFAULT_PATH)
if(NOT TESSARIN_OMNISSL_LIBRARY)
  message(FATAL_ERROR "libomnisslTP4 (omniORB's SSL transport) not found in ${omniorb_lib_dir}")
endif()
find_package(OpenSSL REQUIRED)
add_library(tessarin_omnissl INTERFACE IMPORTED)
target_link_libraries(tessarin_omnissl INTERFACE ${TESSARIN_OMNISSL_LIBRARY} OpenSSL::SSL
  OpenSSL::Crypto)
# omniORB 4.3 declares sslContext in namespace omni, 4.2 globally
# (orb/ssl_context.h).
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${OMNIORB_INCLUDE_DIRS} ${OPENSSL_INCLUDE_DIR})
set(CMAKE_REQUIRED_QUIET ON)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
unset(TESSARIN_SSL_CONTEXT_IN_OMNI CACHE)
check_cxx_source_compiles("#include <omniORB4/CORBA.h>
#include <omniORB4/sslContext.h>
int mode() { return omni::sslContext::verify_mode; }" TESSARIN_SSL_CONTEXT_IN_OMNI)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)
unset(CMAKE_REQUIRED_INCLUDES)
target_compile_definitions(tessarin_omnissl INTERFACE
  TESSARIN_SSL_CONTEXT_IN_OMNI=$<BOOL:${TESSARIN_SSL_CONTEXT_IN_OMNI}>)
message(STATUS "omniORB: ${TESSARIN_OMNIORB} ${OMNIORB_omniORB4_VERSION} ${TESSARIN_OMNIORB_PREFIX}")

# tessarin_install_omniorb(destination): installs the private libraries
# (under their sonames, as the loader looks for them) into destination;
# nothing for the system omniORB.
function(tessarin_install_omniorb destination)
  if(NOT TESSARIN_OMNIORB_PREFIX)
    return()
  endif()
  foreach(lib IN ITEMS omniORB4 omniDynamic4 omnithread omnisslTP4)
    file(GLOB sonames ${TESSARIN_OMNIORB_PREFIX}/lib/lib${lib}.so.?)
    foreach(soname IN LISTS sonames)
      get_filename_component(real ${soname} REALPATH)
      get_filename_component(name ${soname} NAME)
      install(FILES ${real} DESTINATION ${destination} RENAME ${name})
    endforeach()
  endforeach()
endfunction()
