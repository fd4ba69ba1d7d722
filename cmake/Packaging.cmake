# SPDX-License-Identifier: MIT
# A program installed stripped (as the package's are) also loses the compilers' notes of
# themselves in its .comment section, as a distribution's strip removes them.
function(install_program target)
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set(folder "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}")
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND [[${CMAKE_STRIP}]] --remove-section=.comment
                                \"${folder}/$<TARGET_FILE_NAME:${target}>\"
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endfunction()

install_program(brevitool)
if(TARGET brevitool-check)
    install_program(brevitool-check)
endif()
install(FILES data/brevitool.htm DESTINATION ${CMAKE_INSTALL_DATADIR}/brevitool)
# The desktop entry and the AppStream metadata that software centres list the program by.
set(app_id invalid.brevitool.brevitool)
install(FILES data/${app_id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/${app_id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32)
    install(FILES data/icons/brevitool-${size}.png RENAME brevitool.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES data/icons/brevitool.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# `make package`: a Debian package whose dependencies are read off the program itself.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME brevitool)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Brevitool lists the files of a folder whose names, or whole paths,\n\
reach the limit of a CD file system (Joliet: 64 characters, Romeo: 126), lets\n\
you shorten a picked name while the window counts its length, and renames the\n\
file, keeping a copy under its old name in a Backup subfolder. The command\n\
brevitool-check checks whole trees in one pass, for a terminal or a CI job.")
set(CPACK_PACKAGE_CONTACT "Brevitool developers <developers@brevitool.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The MIME database lets "&Help" tell that its placeholder is an HTML document; the
# platform plugins let the program open its window at all.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "shared-mime-info, qt6-qpa-plugins")
set(CPACK_STRIP_FILES ON)
# The package is not Debian's own: its version carries a Debian revision, and it ships the
# project's changelog as changelog.gz beside a Debian changelog of its own.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
# Without dpkg-shlibdeps CPack only warns and leaves every library out of Depends; a package
# that would not pull in what the program links is not made at all.
file(CONFIGURE OUTPUT cpack-project.cmake CONTENT [[
find_program(dpkg_shlibdeps dpkg-shlibdeps)
if(NOT dpkg_shlibdeps)
    message(FATAL_ERROR "dpkg-shlibdeps (dpkg-dev) is missing, so the package's Depends "
                        "would lack the libraries the programs link: install dpkg-dev")
endif()
]])
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/cpack-project.cmake)
# The package holds what `cmake --install` installs and the files for Debian alone.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
                                 "${CMAKE_BINARY_DIR};${PROJECT_NAME};debian;/")
include(CPack)

# The documents a Debian system keeps for a package: the manual pages, the licence in
# Debian's machine-readable form, the project's changelog and the package's Debian changelog.
if(NOT WIN32)
    set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS LICENSE CHANGELOG.md)

    # The licence's text is kept once, in LICENSE, and quoted in the copyright file, each of
    # its lines indented by a space and each empty line written " .".
    file(READ LICENSE licence)
    if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*[^\n])\n*$")
        message(FATAL_ERROR "LICENSE holds no line \"Copyright (c) ...\" before its text")
    endif()
    set(copyright_holders ${CMAKE_MATCH_1})
    string(REPLACE "\n\n" "\n.\n" licence_text "${CMAKE_MATCH_2}")
    string(REPLACE "\n" "\n " licence_text " ${licence_text}")
    configure_file(data/copyright.in copyright @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION ${doc_dir})

    # The Debian changelog's one entry is dated as the release in CHANGELOG.md.
    file(STRINGS CHANGELOG.md newest_release REGEX "^## \\[.*\\] - " LIMIT_COUNT 1)
    if(NOT newest_release MATCHES "^## \\[${PROJECT_VERSION}\\] - ([0-9]+-[0-9]+-[0-9]+)$")
        message(FATAL_ERROR "CHANGELOG.md's newest release is not ${PROJECT_VERSION}: "
                            "\"${newest_release}\"")
    endif()
    execute_process(COMMAND date --utc --rfc-email --date ${CMAKE_MATCH_1}
                    OUTPUT_VARIABLE release_date OUTPUT_STRIP_TRAILING_WHITESPACE
                    COMMAND_ERROR_IS_FATAL ANY)
    configure_file(data/changelog.Debian.in changelog.Debian @ONLY)

    # Debian wants these compressed, with no time stamp, so that each build is the same.
    function(install_compressed source name destination)
        add_custom_command(OUTPUT ${name}.gz COMMAND gzip -9n --stdout ${source} > ${name}.gz
                           DEPENDS ${source} VERBATIM)
        add_custom_target(compress-${name} ALL DEPENDS ${name}.gz)
        install(FILES ${CMAKE_BINARY_DIR}/${name}.gz DESTINATION ${destination} ${ARGN})
    endfunction()
    install_compressed(${CMAKE_SOURCE_DIR}/data/brevitool.1 brevitool.1 ${CMAKE_INSTALL_MANDIR}/man1)
    install_compressed(${CMAKE_SOURCE_DIR}/data/brevitool-check.1 brevitool-check.1
                       ${CMAKE_INSTALL_MANDIR}/man1)
    install_compressed(${CMAKE_SOURCE_DIR}/CHANGELOG.md changelog ${doc_dir})
    # What only the Debian package holds, left out of a plain `cmake --install`.
    install_compressed(${CMAKE_BINARY_DIR}/changelog.Debian changelog.Debian ${doc_dir}
                       COMPONENT debian EXCLUDE_FROM_ALL)
    install(FILES data/brevitool.lintian-overrides RENAME ${CPACK_PACKAGE_NAME}
            DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
            COMPONENT debian EXCLUDE_FROM_ALL)
endif()

