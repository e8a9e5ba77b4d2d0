# Each program built again with the fault injector (pannes.cpp), where glibc's
# fopencookie and the linker's --wrap are there: azurpass_pannes and so on,
# all built by programmes_pannes. The wrapped calls are those pannes.cpp
# names at its top.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
    add_library(pannes OBJECT "${CMAKE_CURRENT_LIST_DIR}/pannes.cpp")
    set(enveloppes fopen fdopen fileno open openat close dup fstat lstat fchmod fchown fdatasync fsync rename renameat2 remove
        unlink getrandom fgetxattr fsetxattr fremovexattr)
    list(TRANSFORM enveloppes PREPEND "--wrap=")
    string(JOIN "," enveloppes ${enveloppes})
    add_custom_target(programmes_pannes)
    foreach(programme IN LISTS PROGRAMMES)
        construire_programme(${programme}_pannes ${programme} "pipeline;pannes")
        add_dependencies(programmes_pannes ${programme}_pannes)
        target_link_options(${programme}_pannes PRIVATE "LINKER:${enveloppes}")
    endforeach()
endif()
