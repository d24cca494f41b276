# Cross-build for 64-bit Arm Linux with the Debian cross compiler
# (g++-aarch64-linux-gnu) and the arm64 multiarch libraries (ncurses, GoogleTest,
# MPFR). Tests and build-time steps that run a target program go through
# qemu-aarch64 (qemu-user), which finds the arm64 loader and libraries in /lib.
#
#   cmake -S . -B build/aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# pkg-config looks at the arm64 libraries only.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
# The Python module is built for the host's own Python; the cross-build has none.
set(PIPEVAL_PYTHON_MODULE OFF CACHE BOOL "Build the Python module pipeval (pybind11)")
