# Read by CPack for each generator: which install components go into which
# package. Debian's package takes what a plain install gives (the programs,
# their pages, the documents and Debian's copyright); the RPM package the
# programs, pages and documents with the licence.
if(CPACK_GENERATOR STREQUAL "RPM")
    list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 construction)
    list(GET CPACK_INSTALL_CMAKE_PROJECTS 1 projet)
    set(CPACK_INSTALL_CMAKE_PROJECTS "${construction}" "${projet}" Unspecified / "${construction}" "${projet}"
        documents / "${construction}" "${projet}" rpm /)
endif()
