# Debian packages of pipeval: `cpack -G DEB` in a build directory (or
# `cmake --build <build> --target package`). They hold what `cmake --install`
# installs, one package per component: pipeval (bin/pipeval and the manual
# page) and, when the Python module is built, python3-pipeval (the package
# directory in /usr/lib/python3/dist-packages). The module is a package of
# its own, as Debian ships Python modules: it needs Python, NumPy and pandas,
# which the program does not, and the program needs the terminal libraries,
# which the module does not.

set(PIPEVAL_PACKAGE_MAINTAINER "pipeval developers <pipeval@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_PIPEVAL_PACKAGE_NAME "pipeval")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME "python3-pipeval")
set(CPACK_PACKAGE_NAME "pipeval")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "pipeval developers")
set(CPACK_PACKAGE_CONTACT "${PIPEVAL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "remaining-strength calculator for corroded steel pipelines")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PIPEVAL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The long description: CPack puts the summary line first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "pipeval asks for the data of one steel pipe (MAOP, outside diameter, wall
thickness, SMYS, design factor) and of one area of metal loss on it (depth
and length), then shows the design pressure, the safe operating pressure,
whether the pipe may keep operating at MAOP, and the largest corrosion depth
and length allowed. It runs on an 80x25 yellow-on-blue text screen in the
terminal, reads its answers from redirected standard input as well, and
writes a plain transcript to redirected standard output. `pipeval assess`
gives the same figures for a whole anomaly list (CSV) in one command.")

# The terminal libraries are named explicitly: the screen and the keyboard
# need them whatever the linker keeps; so is oneTBB of the batch command. The rest comes from the binary's own shared libraries when
# dpkg-shlibdeps (package dpkg-dev) is there.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libncursesw6 (>= 6), libtinfo6 (>= 6), libtbb12")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ncurses-term")
find_program(PIPEVAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PIPEVAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()

# The Python module: Debian's python3 of the version it was built for, NumPy
# and pandas; Dask for pipeval.dask.
if(PIPEVAL_PYTHON_EXECUTABLE)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION "python")
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION
      "The Python module pipeval: the exact engine of the pipeval program (the same
number reader, arithmetic and screen texts), one assessment at a time
(pipeval.assess), whole anomaly lists as pandas DataFrames on every core
(pipeval.assess_frame, the columns of `pipeval assess`), and Dask DataFrames
over a cluster (pipeval.dask.assess).")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
      "python3 (>= ${PIPEVAL_PYTHON_VERSION}), python3 (<< ${PIPEVAL_PYTHON_NEXT_VERSION}), python3-numpy, python3-pandas")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_RECOMMENDS "python3-dask, python3-distributed")
  if(NOT PIPEVAL_DPKG_SHLIBDEPS)
    string(APPEND CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
           ", libc6 (>= 2.34), libgcc-s1 (>= 3.0), libstdc++6 (>= 12), libtbb12")
  endif()
endif()

include(CPack)
