# make package: a Debian package of the product (CPack's DEB generator), with
# the extension enabled for every SAPI on install, tessarin.ini and the
# service's defaults as configuration files, and a systemd unit for
# tessarin-ird. Built in a folder of its own with the prefix /usr.
include(GNUInstallDirs)
install(FILES ${CMAKE_SOURCE_DIR}/package/tessarin-ird.service
  DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
if(NOT TESSARIN_PACKAGE)
  return()
endif()
install(FILES ${CMAKE_SOURCE_DIR}/package/tessarin-ird.default DESTINATION /etc/default
  RENAME tessarin-ird)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

execute_process(COMMAND ${TESSARIN_PHP_CONFIG} --phpapi OUTPUT_VARIABLE php_api
  OUTPUT_STRIP_TRAILING_WHITESPACE)
set(conffiles ${CMAKE_BINARY_DIR}/package/conffiles)
file(WRITE ${conffiles} "${TESSARIN_PHP_MODS_DIR}/tessarin.ini\n/etc/default/tessarin-ird\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessarin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Tessarin developers <tessarin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PHP extension to call and serve CORBA objects")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "PHP scripts call CORBA objects through dynamic requests built \
from an Interface Repository, and serve PHP objects as CORBA objects. Includes tessarin-ird, an \
Interface Repository served from IDL files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION php)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The module and the engine layer sit in the extension's own folder, with
# the private omniORB, which tessarin-ird finds in a folder of its own: the
# package depends on what those need (OpenSSL), not on Debian's omniORB.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${TESSARIN_PHP_EXTENSION_DIR}/tessarin
  ${CMAKE_INSTALL_FULL_LIBDIR}/tessarin)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "phpapi-${php_api}, omniidl, python3")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_SOURCE_DIR}/package/postinst ${CMAKE_SOURCE_DIR}/package/prerm ${conffiles})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_SOURCE_DIR})
include(CPack)
