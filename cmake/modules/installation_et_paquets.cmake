# Install rules and packages, in one place: on Linux the usual tree (programs,
# gzipped manual pages, a user's README, copyright and changelog, and the
# sample picture), a Debian package and an RPM package, and the tree of a
# tarball; on Windows a zip with both programs, the licence, a README.txt, the
# changelog and the sample picture.

# One manual page for every program in each language, English and French:
# they differ in name, colour, bytes and output, all from the table of
# programs. Version and date are the project's; the date is the release's
# (SOURCE_DATE_EPOCH, the last commit's time) or, outside one, the build's.
string(TIMESTAMP DATE_DES_PAGES "%Y-%m-%d" UTC)
set(couleurs_des_octets blue green red)
set(couleurs_des_octets_fr bleu vert rouge)
set(pages_de_manuel)
function(page_de_manuel NOM)
    string(TOUPPER "${NOM}" NOM_MAJ)
    set(SORTIE "${PROGRAMME_${NOM}_SORTIE}")
    set(COULEUR "${PROGRAMME_${NOM}_COULEUR_EN}")
    set(COULEUR_FR "${PROGRAMME_${NOM}_COULEUR_FR}")
    # Its two bytes, where they sit in the group and what they are, and the one it keeps.
    set(octets ${PROGRAMME_${NOM}_OCTETS})
    list(SORT octets)
    list(GET octets 0 premier)
    list(GET octets 1 second)
    set(reste 0 1 2)
    list(REMOVE_ITEM reste ${octets})
    list(GET couleurs_des_octets ${premier} a)
    list(GET couleurs_des_octets ${second} b)
    list(GET couleurs_des_octets_fr ${premier} a_fr)
    list(GET couleurs_des_octets_fr ${second} b_fr)
    list(GET couleurs_des_octets ${reste} RESTE)
    list(GET couleurs_des_octets_fr ${reste} RESTE_FR)
    if(octets STREQUAL "0;1")
        set(OCTETS "first two bytes (${a} and ${b})")
        set(OCTETS_FR "deux premiers octets (le ${a_fr} et le ${b_fr})")
    elseif(octets STREQUAL "1;2")
        set(OCTETS "last two bytes (${a} and ${b})")
        set(OCTETS_FR "deux derniers octets (le ${a_fr} et le ${b_fr})")
    else()
        set(OCTETS "first and last bytes (${a} and ${b})")
        set(OCTETS_FR "premier et dernier octets (le ${a_fr} et le ${b_fr})")
    endif()
    # SEE ALSO: the other programs.
    set(autres ${PROGRAMMES})
    list(REMOVE_ITEM autres ${NOM})
    list(TRANSFORM autres PREPEND ".BR ")
    list(TRANSFORM autres APPEND " (1)")
    string(JOIN " ,\n" VOIR_AUSSI ${autres})
    configure_file(man/page.1.in "${PROJECT_BINARY_DIR}/man/${NOM}.1" @ONLY)
    configure_file(man/page.fr.1.in "${PROJECT_BINARY_DIR}/man/fr/${NOM}.1" @ONLY)
endfunction()
foreach(nom IN LISTS PROGRAMMES)
    page_de_manuel(${nom})
    list(APPEND pages_de_manuel man/${nom}.1 man/fr/${nom}.1)
endforeach()

# The user's README (Linux packages and tarballs), its list of the programs
# made from the table.
include("${CMAKE_CURRENT_LIST_DIR}/textes_des_paquets.cmake")
textes_des_programmes("")
configure_file(packaging/README "${PROJECT_BINARY_DIR}/doc/README" @ONLY)

set(synopsis "${PROJECT_DESCRIPTION}")
set(page_du_projet "${PROJECT_HOMEPAGE_URL}")
file(READ packaging/description texte_long)
string(STRIP "${texte_long}" texte_long)
set(journal "${PROJECT_SOURCE_DIR}/packaging/changelog")
lire_le_journal("${journal}" version_du_journal mainteneur)
if(NOT version_du_journal STREQUAL PROJECT_VERSION)
    message(FATAL_ERROR "packaging/changelog's newest entry is of ${version_du_journal}, not ${PROJECT_VERSION}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS packaging/changelog packaging/description)

set(CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set(CPACK_PACKAGE_VENDOR "${auteurs}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${synopsis}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)

# The sample picture every package carries, so that a first run needs nothing
# else: the demo's, drawn at build time by a drawer of this machine.
include("${CMAKE_CURRENT_LIST_DIR}/outils_hote.cmake")
set(exemple "${PROJECT_BINARY_DIR}/examples/ballon.BMP")
add_custom_command(OUTPUT "${exemple}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/examples"
    COMMAND "${DESSINATEUR_HOTE}" "${exemple}"
    DEPENDS ${OUTILS_HOTE} VERBATIM)
add_custom_target(exemple ALL DEPENDS "${exemple}")

if(WIN32)
    install(TARGETS ${PROGRAMMES} RUNTIME DESTINATION .)
    # Notepad of old shows LF-only text as one line.
    configure_file(LICENSE "${PROJECT_BINARY_DIR}/LICENSE.txt" @ONLY NEWLINE_STYLE CRLF)
    textes_des_programmes(.exe)
    configure_file(packaging/README.txt "${PROJECT_BINARY_DIR}/README.txt" @ONLY NEWLINE_STYLE CRLF)
    configure_file(packaging/changelog "${PROJECT_BINARY_DIR}/changelog.txt" @ONLY NEWLINE_STYLE CRLF)
    ecrire_les_avis("${PROJECT_BINARY_DIR}/NOTICES.txt" CRLF windows.txt ZPL-2.1 GCC-RLE-3.1)
    install(FILES "${PROJECT_BINARY_DIR}/LICENSE.txt" "${PROJECT_BINARY_DIR}/README.txt"
        "${PROJECT_BINARY_DIR}/changelog.txt" "${PROJECT_BINARY_DIR}/NOTICES.txt" DESTINATION .)
    install(FILES "${exemple}" DESTINATION examples)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME win64)
    # One folder, named as the tarballs' are, so that unzipping spreads
    # nothing into the folder it is unzipped in.
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    include(CPack)
    return()
endif()

include(GNUInstallDirs)
install(TARGETS ${PROGRAMMES} RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A stripped install (CPack's packages, the tarballs) also drops the
# compilers' names and versions (.comment), as Debian's dh_strip does.
foreach(nom IN LISTS PROGRAMMES)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${nom}>\"
        COMMAND_ERROR_IS_FATAL ANY)
endif()")
endforeach()

# Debian's way: pages and changelog gzipped with -9n, so that no name or
# time is stored in them.
find_program(GZIP gzip REQUIRED)
configure_file(packaging/changelog "${PROJECT_BINARY_DIR}/doc/changelog" COPYONLY)
set(compresses)
foreach(fichier IN LISTS pages_de_manuel ITEMS doc/changelog)
    add_custom_command(OUTPUT "${PROJECT_BINARY_DIR}/${fichier}.gz"
        COMMAND "${GZIP}" -9nkf "${PROJECT_BINARY_DIR}/${fichier}"
        DEPENDS "${PROJECT_BINARY_DIR}/${fichier}" VERBATIM)
    list(APPEND compresses "${PROJECT_BINARY_DIR}/${fichier}.gz")
endforeach()
add_custom_target(documents_compresses ALL DEPENDS ${compresses})
foreach(nom IN LISTS PROGRAMMES)
    install(FILES "${PROJECT_BINARY_DIR}/man/${nom}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    install(FILES "${PROJECT_BINARY_DIR}/man/fr/${nom}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/fr/man1")
endforeach()

# The documents of every package, each in its system's place: the user's
# README, the changelog and the sample picture in the documentation folder
# (the sample under examples/, Debian's place for it); the licence as
# Debian's copyright beside them, where an RPM system keeps licences, or at
# the top of a tarball's folder with the rest. A plain install takes the
# documents and the copyright; the others only when asked for.
install(FILES "${PROJECT_BINARY_DIR}/doc/README" "${PROJECT_BINARY_DIR}/doc/changelog.gz" DESTINATION "${CMAKE_INSTALL_DOCDIR}"
    COMPONENT documents)
install(FILES "${exemple}" DESTINATION "${CMAKE_INSTALL_DOCDIR}/examples" COMPONENT documents)
copyright_debian(LICENSE "${PROJECT_NAME}" copyright)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/doc/copyright" CONTENT "${copyright}")
install(FILES "${PROJECT_BINARY_DIR}/doc/copyright" DESTINATION "${CMAKE_INSTALL_DOCDIR}" COMPONENT debian)
install(FILES LICENSE DESTINATION "${CMAKE_INSTALL_DATADIR}/licenses/${PROJECT_NAME}" COMPONENT rpm EXCLUDE_FROM_ALL)
install(FILES LICENSE "${PROJECT_BINARY_DIR}/doc/README" "${PROJECT_BINARY_DIR}/doc/changelog" DESTINATION . COMPONENT archive
    EXCLUDE_FROM_ALL)
install(FILES "${exemple}" DESTINATION examples COMPONENT archive EXCLUDE_FROM_ALL)
# A tarball's static programs hold glibc, libstdc++ and libgcc: their notices.
if(AZURPASS_OCREPASS_STATIC)
    ecrire_les_avis("${PROJECT_BINARY_DIR}/doc/NOTICES" UNIX linux.txt GCC-RLE-3.1 LGPL-2.1)
    install(FILES "${PROJECT_BINARY_DIR}/doc/NOTICES" DESTINATION . COMPONENT archive EXCLUDE_FROM_ALL)
endif()

set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${texte_long}")
set(CPACK_PACKAGE_CONTACT "${mainteneur}" CACHE STRING "The package's Maintainer field")
set(CPACK_GENERATOR DEB RPM)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${page_du_projet}")

# rpmlint's settings, with the programs' names, for `rpmlint -c` on the RPM package.
file(READ packaging/rpmlint.toml.in reglages_rpmlint)
string(JOIN "|" noms_des_programmes ${PROGRAMMES})
string(REPLACE "@PROGRAMMES@" "${noms_des_programmes}" reglages_rpmlint "${reglages_rpmlint}")
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/rpmlint.toml" CONTENT "${reglages_rpmlint}" @ONLY)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# The RPM package: the programs and pages and the documents, with the
# licence instead of Debian's copyright (reglages_cpack_par_generateur.cmake picks the
# components), and no build host or build time stored in it; its rpmbuild
# keeps its database in the build tree (Debian's would use ~/.rpmdb).
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Multimedia")
set(CPACK_RPM_PACKAGE_URL "${page_du_projet}")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}")
set(CPACK_RPM_PACKAGE_AUTOREQPROV ON)
# The RPM changelog is the project's, in RPM's form (the recipe's says the same).
journal_rpm("${journal}" "${CPACK_RPM_PACKAGE_RELEASE}" changelog_rpm)
file(GENERATE OUTPUT "${PROJECT_BINARY_DIR}/doc/changelog.rpm" CONTENT "${changelog_rpm}")
set(CPACK_RPM_CHANGELOG_FILE "${PROJECT_BINARY_DIR}/doc/changelog.rpm")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_RPM_USER_FILELIST
    "%license /usr/${CMAKE_INSTALL_DATADIR}/licenses/${PROJECT_NAME}/LICENSE"
    "%doc /usr/${CMAKE_INSTALL_DOCDIR}/README"
    "%doc /usr/${CMAKE_INSTALL_DOCDIR}/changelog.gz"
    "%doc /usr/${CMAKE_INSTALL_DOCDIR}/examples/ballon.BMP")
# Folders the system's own packages own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION "/usr/${CMAKE_INSTALL_DATADIR}/licenses"
    "/usr/${CMAKE_INSTALL_MANDIR}" "/usr/${CMAKE_INSTALL_MANDIR}/man1" "/usr/${CMAKE_INSTALL_MANDIR}/fr"
    "/usr/${CMAKE_INSTALL_MANDIR}/fr/man1")
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${CPACK_PACKAGE_CONTACT}
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none
%define _dbpath %{_topdir}/rpmdb")
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/../scripts/reglages_cpack_par_generateur.cmake")
include(CPack)
