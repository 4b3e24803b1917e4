# Install rules and the Debian package. The program reads Sorvanti.INI from
# the folder of its executable, so it gets a program folder of its own and a
# launcher on PATH; the menu entry, icons and AppStream data go where the
# desktop looks for them.
#
#   cmake --install build                    under CMAKE_INSTALL_PREFIX (/usr/local)
#   tools/package.sh                         the .deb, with the settings in /etc/sorvanti

include(GNUInstallDirs)

set(SORVANTI_PROGRAM_DIR "lib/sorvanti" CACHE STRING
    "Program folder (the executable and its Sorvanti.INI), relative to the prefix or absolute")
set(SORVANTI_SETTINGS_FILE "" CACHE STRING
    "When set, Sorvanti.INI in the program folder is a link to this file, installed from a template if missing")
set(SORVANTI_MAINTAINER "Sorvanti <suporte@sorvanti.com.br>" CACHE STRING "Maintainer named in the package")

set(sorvanti_app_id br.com.sorvanti.pagamentos)
set(sorvanti_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(sorvanti_pkg_out ${PROJECT_BINARY_DIR}/packaging)

if(IS_ABSOLUTE "${SORVANTI_PROGRAM_DIR}")
    set(sorvanti_program_path "${SORVANTI_PROGRAM_DIR}/Sorvanti")
else()
    # Relative to the launcher, so that cmake --install --prefix still works.
    file(RELATIVE_PATH sorvanti_rel "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${SORVANTI_PROGRAM_DIR}")
    set(sorvanti_program_path "\$(dirname \"\$(readlink -f \"\$0\")\")/${sorvanti_rel}/Sorvanti")
endif()
if(SORVANTI_SETTINGS_FILE)
    set(SORVANTI_SETTINGS_DOC "${SORVANTI_SETTINGS_FILE}")
else()
    set(SORVANTI_SETTINGS_DOC "Sorvanti.INI in the program folder")
endif()

set(SORVANTI_PROGRAM_PATH "${sorvanti_program_path}")
configure_file(${sorvanti_pkg_src}/sorvanti.in ${sorvanti_pkg_out}/sorvanti @ONLY)
configure_file(${sorvanti_pkg_src}/${sorvanti_app_id}.metainfo.xml ${sorvanti_pkg_out}/${sorvanti_app_id}.metainfo.xml @ONLY)
configure_file(${sorvanti_pkg_src}/sorvanti.1 ${sorvanti_pkg_out}/sorvanti.1 @ONLY)
configure_file(${sorvanti_pkg_src}/changelog ${sorvanti_pkg_out}/changelog.Debian @ONLY)

# Debian wants manual pages and change logs compressed, reproducibly.
find_program(SORVANTI_GZIP gzip REQUIRED)
set(sorvanti_compressed)
foreach(file sorvanti.1 changelog.Debian)
    add_custom_command(OUTPUT ${sorvanti_pkg_out}/${file}.gz
        COMMAND ${SORVANTI_GZIP} -9nc ${sorvanti_pkg_out}/${file} > ${sorvanti_pkg_out}/${file}.gz
        DEPENDS ${sorvanti_pkg_out}/${file} VERBATIM)
    list(APPEND sorvanti_compressed ${sorvanti_pkg_out}/${file}.gz)
endforeach()

# The icon is drawn once, as SVG; the fixed sizes are rendered from it.
set(sorvanti_icon_sizes 16 22 24 32 48 64 128 256)
set(sorvanti_icons)
find_program(SORVANTI_RSVG rsvg-convert)
if(SORVANTI_RSVG)
    foreach(size ${sorvanti_icon_sizes})
        set(png ${sorvanti_pkg_out}/icons/${size}x${size}/${sorvanti_app_id}.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${sorvanti_pkg_out}/icons/${size}x${size}
            COMMAND ${SORVANTI_RSVG} -w ${size} -h ${size} -o ${png} ${sorvanti_pkg_src}/sorvanti.svg
            DEPENDS ${sorvanti_pkg_src}/sorvanti.svg VERBATIM)
        list(APPEND sorvanti_icons ${png})
    endforeach()
else()
    message(STATUS "rsvg-convert not found: only the scalable icon is installed (tools/install-deps.sh brings it)")
endif()
add_custom_target(sorvanti_package_files ALL DEPENDS ${sorvanti_compressed} ${sorvanti_icons})

install(TARGETS Sorvanti RUNTIME DESTINATION ${SORVANTI_PROGRAM_DIR})
install(PROGRAMS ${sorvanti_pkg_out}/sorvanti DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${sorvanti_pkg_src}/${sorvanti_app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${sorvanti_pkg_out}/${sorvanti_app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${sorvanti_pkg_src}/sorvanti.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${sorvanti_app_id}.svg)
foreach(size ${sorvanti_icon_sizes})
    if(SORVANTI_RSVG)
        install(FILES ${sorvanti_pkg_out}/icons/${size}x${size}/${sorvanti_app_id}.png
                DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
    endif()
endforeach()
install(FILES ${sorvanti_pkg_out}/sorvanti.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${sorvanti_pkg_src}/copyright ${sorvanti_pkg_out}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/sorvanti)

if(SORVANTI_SETTINGS_FILE)
    # The settings belong to the administrator: a template under /etc, and
    # the program folder's Sorvanti.INI pointing at it.
    get_filename_component(sorvanti_settings_dir "${SORVANTI_SETTINGS_FILE}" DIRECTORY)
    # An administrator's file is never replaced (dpkg also keeps it as a conffile).
    install(CODE "
        if(EXISTS \"\$ENV{DESTDIR}${SORVANTI_SETTINGS_FILE}\")
            message(STATUS \"Kept: \$ENV{DESTDIR}${SORVANTI_SETTINGS_FILE}\")
        else()
            file(INSTALL ${sorvanti_pkg_src}/Sorvanti.INI DESTINATION \"${sorvanti_settings_dir}\")
        endif()")
    file(MAKE_DIRECTORY ${sorvanti_pkg_out}/link)
    file(CREATE_LINK ${SORVANTI_SETTINGS_FILE} ${sorvanti_pkg_out}/link/Sorvanti.INI SYMBOLIC)
    install(FILES ${sorvanti_pkg_out}/link/Sorvanti.INI DESTINATION ${SORVANTI_PROGRAM_DIR})
    file(WRITE ${sorvanti_pkg_out}/conffiles "${SORVANTI_SETTINGS_FILE}\n")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${sorvanti_pkg_out}/conffiles)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvanti)
set(CPACK_PACKAGE_VENDOR Sorvanti)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "look up clients' payments in a Firebird database")
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A one-window desktop program in Brazilian Portuguese: type part of a
client's name and press Enter or Pesquisar to list that client's payments,
with the sum of their values. The database is a Firebird server or a local
file opened through the embedded engine, as /etc/sorvanti/Sorvanti.INI says.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SORVANTI_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Qt 6 widgets and printing, the client and the C++ run-time come from the executable's
# libraries; the embedded engine is a plugin the client loads, and the window
# needs a stand-in for Tahoma. Qt's own texts (the edit boxes' menus) come in
# the user's language from Qt's translations.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "firebird3.0-server-core, fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
