# 32-bit ARM boards with a hardware FPU (Debian armhf):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(UEGO_DEBIAN_ARCH armhf)
set(UEGO_TRIPLET arm-linux-gnueabihf)
set(UEGO_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
