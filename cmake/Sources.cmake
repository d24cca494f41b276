# The sources of each library, listed once: the native build (CMakeLists.txt)
# and the browser build (src/web/CMakeLists.txt) both compile these lists.
set(PIPEVAL_SRC "${PROJECT_SOURCE_DIR}/src")

# The engine and the pure number code.
file(GLOB PIPEVAL_ENGINE_SOURCES CONFIGURE_DEPENDS
  ${PIPEVAL_SRC}/numeric/*.cpp ${PIPEVAL_SRC}/engine/*.cpp ${PIPEVAL_SRC}/engine/methods/*.cpp)
# The interactive side above the engine: dialogue, console and run-time.
file(GLOB PIPEVAL_INTERACTIVE_SOURCES CONFIGURE_DEPENDS
  ${PIPEVAL_SRC}/dialogue/*.cpp ${PIPEVAL_SRC}/console/*.cpp ${PIPEVAL_SRC}/runtime/*.cpp)
# The terminal layer; the page draws the screen itself and takes the code page only.
file(GLOB PIPEVAL_PLATFORM_SOURCES CONFIGURE_DEPENDS ${PIPEVAL_SRC}/platform/*.cpp)
set(PIPEVAL_CODEPAGE_SOURCES ${PIPEVAL_SRC}/platform/codepage.cpp)
# Files written complete or not at all, and whether an output is an input.
file(GLOB PIPEVAL_IO_SOURCES CONFIGURE_DEPENDS ${PIPEVAL_SRC}/io/*.cpp)
# The batch library (its CSV tokenizer in batch/csv), the report of a run and the command line.
file(GLOB PIPEVAL_BATCH_SOURCES CONFIGURE_DEPENDS ${PIPEVAL_SRC}/batch/*.cpp ${PIPEVAL_SRC}/batch/csv/*.cpp)
file(GLOB PIPEVAL_REPORT_SOURCES CONFIGURE_DEPENDS ${PIPEVAL_SRC}/report/*.cpp)
# libxlsxwriter and zlib: native only
set(PIPEVAL_SPREADSHEET_SOURCES ${PIPEVAL_SRC}/report/xlsx_writer.cpp ${PIPEVAL_SRC}/report/zip_file.cpp)
file(GLOB PIPEVAL_CLI_SOURCES CONFIGURE_DEPENDS ${PIPEVAL_SRC}/cli/*.cpp)
