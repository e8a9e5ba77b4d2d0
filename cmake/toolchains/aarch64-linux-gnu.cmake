# Cross-compiles for Linux on ARM64 (aarch64) with Debian's g++-aarch64-linux-gnu; the programs
# then run here under qemu-aarch64 -L /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-gnu.cmake)
