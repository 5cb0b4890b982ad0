# 32-bit ARM boards with a hardware FPU (Debian armhf):
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake
set(CMAKE_SYSTEM_PROCESSOR arm)
set(UEGO_DEBIAN_ARCH armhf)
set(UEGO_TRIPLET arm-linux-gnueabihf)
set(UEGO_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-debian-cross.cmake)
# GCC notes that 7.1 changed how some arguments are passed on this architecture; everything
# here is built with one compiler, so the note says nothing and would bury real warnings.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
