# Installation (cmake --install) and the Debian package (cpack -G DEB) of the station.
#
#   <prefix>/bin/                      jxr-station, labdb, jxr-sim, jxr-station-kiosk
#   <prefix>/libexec/jxr-station/      station-init (prepares a station folder)
#   <prefix>/share/jxr-station/images  the screens' pictures (drawn at build time)
#   <prefix>/share/applications, icons, xsessions, doc; <prefix>/lib/systemd/user
#   /var/lib/jxr-station               the station folder: made by the package, never removed
# The screens' pictures, drawn once at build time for installation and for ./run.
set(pq_pictures_dir ${CMAKE_BINARY_DIR}/share/jxr-station/images)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/share/jxr-station/images.stamp
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:jxr-pictures> --force
          ${pq_pictures_dir}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/share/jxr-station/images.stamp
  DEPENDS jxr-pictures
  COMMENT "Drawing the station's pictures")
add_custom_target(station-pictures ALL DEPENDS ${CMAKE_BINARY_DIR}/share/jxr-station/images.stamp)

install(TARGETS jxr-station labdb jxr-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/packaging/jxr-station-kiosk
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/scripts/station-init
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/jxr-station)
install(DIRECTORY ${pq_pictures_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/jxr-station)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/jxr-station.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/jxr-station.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/jxr-station-kiosk.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xsessions)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/jxr-station.service
        DESTINATION lib/systemd/user)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/jxr-station)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/jxr-station)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jxr-station)
set(CPACK_PACKAGE_VERSION 1.0.0)
set(CPACK_PACKAGE_CONTACT "PQ station team <pq-station@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PQ station: the workstation program of the PQ instrument")
set(CPACK_PACKAGE_DESCRIPTION
    "Full-screen touch program of the PQ instrument station of an oil-analysis laboratory, with "
    "its embedded laboratory database tool (labdb) and instrument simulator (jxr-sim).")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beside the libraries found by dpkg-shlibdeps: the X platform of Qt, the ODBC driver manager's
# tools, the fonts the screens are drawn with, and groupadd for the station group.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "passwd, qt6-qpa-plugins, unixodbc, odbcinst, fonts-dejavu-core, fonts-urw-base35, fonts-liberation, x11-xserver-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tdsodbc, fonts-jura")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsqliteodbc, lightdm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/postinst
                                       ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
