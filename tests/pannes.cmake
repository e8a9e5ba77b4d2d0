# Each program built again with the fault injector (pannes.h): azurpass_pannes
# and so on, all built by programmes_pannes. Its bookkeeping is the same
# everywhere; the calls it puts in the table of calls are each system's:
# POSIX's need glibc's fopencookie, Windows' none.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    set(moitie_du_systeme pannes_posix.cpp)
elseif(WIN32)
    set(moitie_du_systeme pannes_windows.cpp)
endif()
if(DEFINED moitie_du_systeme)
    add_library(pannes OBJECT "${CMAKE_CURRENT_LIST_DIR}/pannes.cpp" "${CMAKE_CURRENT_LIST_DIR}/${moitie_du_systeme}")
    target_link_libraries(pannes PRIVATE pipeline)
    add_custom_target(programmes_pannes)
    # Its bookkeeping uses the C++ library, whose pool for exceptions, made
    # at start, memcheck finds still held at the end unless the library is
    # shared (valgrind frees it through the shared library's own hook).
    foreach(programme IN LISTS PROGRAMMES)
        construire_programme(${programme}_pannes ${programme} "pipeline;pannes" RUNTIME_PARTAGE)
        add_dependencies(programmes_pannes ${programme}_pannes)
    endforeach()
endif()
