# What every cross build for a Debian architecture shares; a toolchain-ARCH.cmake file sets
# UEGO_DEBIAN_ARCH, UEGO_TRIPLET and UEGO_QEMU, then includes this. The compilers come from
# crossbuild-essential-ARCH, the libraries from the ARCH multiarch -dev packages (scripts/setup
# cross), and the tests run under qemu-user-static.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${UEGO_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${UEGO_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${UEGO_TRIPLET})
# The target's .pc files, never the build machine's.
set(PKG_CONFIG_EXECUTABLE ${UEGO_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")
# Programs (wayland-scanner among them) are the build machine's; libraries and headers the
# target's, found in the multiarch directories of the one root.
set(CMAKE_FIND_ROOT_PATH /usr/${UEGO_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# ctest and gtest_discover_tests run the test programs through it.
find_program(UEGO_QEMU_PATH ${UEGO_QEMU} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${UEGO_QEMU_PATH})
