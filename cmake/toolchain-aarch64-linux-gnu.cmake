# Linux on arm64 with Debian's aarch64 cross compiler and the :arm64
# development packages installed beside the machine's own (multiarch:
# scripts/install-deps.sh arm64); programs built here run under qemu-aarch64.
#   cmake --toolchain cmake/toolchain-aarch64-linux-gnu.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# find_library and find_package look in /usr/lib/aarch64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# No -L (QEMU_LD_PREFIX): qemu then finds the multiarch loader
# /lib/ld-linux-aarch64.so.1 that matches the multiarch libc. The cross
# package's older loader under /usr/aarch64-linux-gnu with the newer libc
# makes every thread start spin.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
