# Cross-compiling to WebAssembly with Debian's emscripten. Everything emcc
# needs to write or read as configuration lives under the build tree:
# its config file, a cache directory (the prebuilt system libraries of the
# package, linked in and used frozen, so nothing is built into it or written
# outside the build), its temporary files. Node finds the optimizer's Debian
# modules through NODE_PATH.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(EMSCRIPTEN ON)

if(NOT DEFINED ENV{PIPEVAL_EM_HOME})
  set(ENV{PIPEVAL_EM_HOME} "${CMAKE_BINARY_DIR}/emscripten")
endif()
set(_home "$ENV{PIPEVAL_EM_HOME}")
set(_root /usr/share/emscripten)
if(NOT EXISTS "${_home}/em++")
  file(MAKE_DIRECTORY "${_home}/cache" "${_home}/tmp")
  foreach(entry sysroot sysroot_install.stamp)
    file(CREATE_LINK "${_root}/cache/${entry}" "${_home}/cache/${entry}" SYMBOLIC)
  endforeach()
  file(WRITE "${_home}/config"
    "EMSCRIPTEN_ROOT = '${_root}'\n"
    "LLVM_ROOT = '/usr/bin'\n"
    "BINARYEN_ROOT = '/usr'\n"
    "NODE_JS = '/usr/bin/node'\n"
    "CACHE = '${_home}/cache'\n"
    "FROZEN_CACHE = True\n"
    "TEMP_DIR = '${_home}/tmp'\n"
    "LLVM_ADD_VERSION = '14'\n"
    "CLANG_ADD_VERSION = '14'\n")
  foreach(tool em++ emar emranlib)
    file(WRITE "${_home}/${tool}.in"
      "#!/bin/sh\n"
      "EM_CONFIG='${_home}/config' EM_CACHE='${_home}/cache' NODE_PATH=/usr/share/nodejs\n"
      "export EM_CONFIG EM_CACHE NODE_PATH\n"
      "exec /usr/bin/${tool} \"$@\"\n")
    file(COPY_FILE "${_home}/${tool}.in" "${_home}/${tool}")
    file(CHMOD "${_home}/${tool}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
         WORLD_READ WORLD_EXECUTE)
  endforeach()
endif()

set(CMAKE_CXX_COMPILER "${_home}/em++")
set(CMAKE_AR "${_home}/emar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${_home}/emranlib" CACHE FILEPATH "" FORCE)
set(CMAKE_EXECUTABLE_SUFFIX ".js")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH "${_root}/cache/sysroot")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
