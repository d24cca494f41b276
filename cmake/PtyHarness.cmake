# The pseudo-terminal harness (tests/e2e/pty_terminal.*): a program run in a pty
# and read through libvterm. Shared by the end-to-end tests and the terminal
# output benchmark; defines pipeval_pty_harness when libvterm is there.
if(NOT TARGET pipeval_pty_harness)
  pkg_check_modules(VTERM IMPORTED_TARGET GLOBAL vterm)
  if(VTERM_FOUND)
    add_library(pipeval_pty_harness STATIC ${PROJECT_SOURCE_DIR}/tests/e2e/pty_terminal.cpp)
    target_include_directories(pipeval_pty_harness PUBLIC ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(pipeval_pty_harness PUBLIC pipeval_core PkgConfig::VTERM util)
  endif()
endif()
