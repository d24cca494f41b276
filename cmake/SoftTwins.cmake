# The software-format twins (-DPIPEVAL_SOFT_TWINS=ON, the default preset):
# beside a program of the x87 build, the same program computing in the
# software working format, made in the same build tree from the same objects.
# Only the files that include the working format (numeric/working_format.h,
# directly or through other headers: the engine's own files and a few tests)
# are compiled again, with PIPEVAL_SOFT_FLOAT; everything else, the libraries
# above the engine included, is compiled once and linked into both. A program
# takes its engine at link time (pipeval_engine, CMakeLists.txt): the twin's
# property PIPEVAL_SOFT_FORMAT chooses pipeval_engine_soft.
#
# The files above the engine never include the format (the test layers.includes
# holds src/ to that), and a program that mixed files compiled for both formats
# would not link (the marks of numeric/working_format.h).

# pipeval_reaches_working_format(FILE VAR): whether FILE includes the working
# format's header, directly or through the headers of src/ and tests/ it
# includes, or tests PIPEVAL_SOFT_FLOAT itself. Read when the tree is
# configured; a file that comes to include the format later is found when it
# is configured again (until then its twin does not link, through the marks).
function(pipeval_reaches_working_format file var)
  get_property(known GLOBAL PROPERTY "pipeval_working_format:${file}" SET)
  if(NOT known)
    set_property(GLOBAL PROPERTY "pipeval_working_format:${file}" OFF)  # a cycle of includes stops here
    set(reaches OFF)
    if(file STREQUAL "${PROJECT_SOURCE_DIR}/src/numeric/working_format.h")
      set(reaches ON)
    else()
      get_filename_component(here "${file}" DIRECTORY)
      file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"|PIPEVAL_SOFT_FLOAT")
      foreach(line IN LISTS lines)
        if(line MATCHES "PIPEVAL_SOFT_FLOAT")
          set(reaches ON)
          break()
        endif()
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
        foreach(base "${here}" "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
          if(EXISTS "${base}/${name}")
            get_filename_component(included "${base}/${name}" ABSOLUTE)
            pipeval_reaches_working_format("${included}" reaches)
            break()
          endif()
        endforeach()
        if(reaches)
          break()
        endif()
      endforeach()
    endif()
    set_property(GLOBAL PROPERTY "pipeval_working_format:${file}" ${reaches})
  endif()
  get_property(reaches GLOBAL PROPERTY "pipeval_working_format:${file}")
  set(${var} ${reaches} PARENT_SCOPE)
endfunction()

# pipeval_split_by_working_format(SOURCES BASE_DIR FORMAT_VAR PLAIN_VAR OTHER_VAR):
# the C++ files of SOURCES that reach the working format, those that do not,
# and the rest (headers, generated files, generator expressions).
function(pipeval_split_by_working_format sources base format_var plain_var other_var)
  set(format)
  set(plain)
  set(other)
  foreach(source IN LISTS sources)
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${base}")
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$" OR source MATCHES "^\\$<" OR NOT EXISTS "${path}")
      list(APPEND other "${source}")
      continue()
    endif()
    pipeval_reaches_working_format("${path}" reaches)
    if(reaches)
      list(APPEND format "${source}")
    else()
      list(APPEND plain "${source}")
    endif()
  endforeach()
  set(${format_var} ${format} PARENT_SCOPE)
  set(${plain_var} ${plain} PARENT_SCOPE)
  set(${other_var} ${other} PARENT_SCOPE)
endfunction()

# What a twin and the objects it shares take from the program: how its files
# are compiled, and how it is linked.
set(PIPEVAL_TWIN_COMPILE_PROPERTIES
  INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES LINK_LIBRARIES
  POSITION_INDEPENDENT_CODE CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN INTERPROCEDURAL_OPTIMIZATION
  UNITY_BUILD UNITY_BUILD_BATCH_SIZE)
set(PIPEVAL_TWIN_LINK_PROPERTIES LINK_OPTIONS PREFIX SUFFIX OUTPUT_NAME)

# The settings of TARGET that its twin took, as they stand now (see pipeval_check_twin).
function(pipeval_twin_settings target var)
  set(settings)
  foreach(property IN LISTS PIPEVAL_TWIN_COMPILE_PROPERTIES PIPEVAL_TWIN_LINK_PROPERTIES ITEMS MANUALLY_ADDED_DEPENDENCIES)
    get_property(value TARGET ${target} PROPERTY ${property})
    string(APPEND settings "${property}=${value}\n")
  endforeach()
  set(${var} "${settings}" PARENT_SCOPE)
endfunction()

# At the end of the directory: TARGET's settings are still those its twin took.
function(pipeval_check_twin target)
  pipeval_twin_settings(${target} now)
  get_target_property(then ${target}_soft PIPEVAL_TWIN_SETTINGS)
  if(NOT now STREQUAL then)
    message(FATAL_ERROR "${target} was changed after pipeval_soft_twin(${target}): its twin and the objects "
                        "they share do not have the change; set ${target} up completely first")
  endif()
endfunction()

function(pipeval_copy_properties from to)
  foreach(property IN LISTS ARGN)
    get_property(set TARGET ${from} PROPERTY ${property} SET)
    if(set)
      get_property(value TARGET ${from} PROPERTY ${property})
      set_property(TARGET ${to} PROPERTY ${property} "${value}")
    endif()
  endforeach()
endfunction()

# pipeval_soft_twin(TARGET): TARGET_soft, the twin of the program or module
# TARGET, written under the same name to soft/ beside it. Call it once TARGET is complete: the twin takes TARGET's
# settings as they are then, and the configuration fails if they change later
# in the directory. TARGET's own files that do not reach the working format
# move to the OBJECT library TARGET_objects, which both link.
function(pipeval_soft_twin target)
  get_target_property(type ${target} TYPE)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)
  pipeval_split_by_working_format("${sources}" "${source_dir}" format plain other)
  if(plain)
    add_library(${target}_objects OBJECT ${plain})
    pipeval_copy_properties(${target} ${target}_objects ${PIPEVAL_TWIN_COMPILE_PROPERTIES})
    if(type MATCHES "^(MODULE|SHARED)_LIBRARY$")
      set_target_properties(${target}_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
    endif()
    set_property(TARGET ${target} PROPERTY SOURCES ${format} ${other})
    target_link_libraries(${target} PRIVATE ${target}_objects)
  endif()

  set(twin ${target}_soft)
  if(type STREQUAL "EXECUTABLE")
    add_executable(${twin} ${format})
    set(output RUNTIME_OUTPUT_DIRECTORY)
  elseif(type STREQUAL "MODULE_LIBRARY")
    add_library(${twin} MODULE ${format})
    set(output LIBRARY_OUTPUT_DIRECTORY)
  else()
    message(FATAL_ERROR "pipeval_soft_twin(${target}): a program or a module, not a ${type}")
  endif()
  pipeval_copy_properties(${target} ${twin} ${PIPEVAL_TWIN_COMPILE_PROPERTIES} ${PIPEVAL_TWIN_LINK_PROPERTIES})
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  get_target_property(directory ${target} ${output})
  if(NOT directory)
    set(directory ${binary_dir})
  endif()
  set_target_properties(${twin} PROPERTIES PIPEVAL_SOFT_FORMAT ON OUTPUT_NAME ${name} ${output} ${directory}/soft)
  target_compile_definitions(${twin} PRIVATE PIPEVAL_SOFT_FLOAT)
  # What TARGET waits for, the twins of it where they exist (the program's tests wait for the program).
  get_target_property(dependencies ${target} MANUALLY_ADDED_DEPENDENCIES)
  if(NOT dependencies)
    set(dependencies)
  endif()
  foreach(dependency IN LISTS dependencies)
    if(TARGET ${dependency}_soft)
      set(dependency ${dependency}_soft)
    endif()
    add_dependencies(${twin} ${dependency})
  endforeach()
  add_dependencies(pipeval_soft_twins ${twin})
  pipeval_twin_settings(${target} settings)
  set_property(TARGET ${twin} PROPERTY PIPEVAL_TWIN_SETTINGS "${settings}")
  cmake_language(EVAL CODE "cmake_language(DEFER CALL pipeval_check_twin [[${target}]])")
endfunction()
