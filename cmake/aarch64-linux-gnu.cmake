# Cross-compiling for 64-bit ARM Linux with Debian's cross compiler and the
# arm64 packages installed next to the amd64 ones (multiarch). Programs built
# here run under qemu-user: CMake runs the build's own tools (the sound
# synthesiser) and CTest runs the tests through it.
#   cmake -S . -B build-arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Headers are shared (/usr/include); libraries and CMake packages come from
# the arm64 folders only, never from the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /usr/lib/x86_64-linux-gnu/cmake)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(KB_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
# The arm64 loader and libraries live in the host's own folders (multiarch).
set(CMAKE_CROSSCOMPILING_EMULATOR ${KB_QEMU_AARCH64})
