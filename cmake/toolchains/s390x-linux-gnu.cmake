# Cross-compiles for Linux on s390x (big-endian) with Debian's g++-s390x-linux-gnu; the programs
# then run here under qemu-s390x -L /usr/s390x-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
