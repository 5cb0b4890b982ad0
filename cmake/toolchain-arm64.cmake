# 64-bit ARM boards (Debian arm64): cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(UEGO_DEBIAN_ARCH arm64)
set(UEGO_TRIPLET aarch64-linux-gnu)
set(UEGO_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
