# ZelmoVPN.exe: the Windows host, cross-built with mingw-w64 as a project of its own
# (host/win32) in build/win32, and its tests run under Wine in a virtual display.
option(ZELMO_WIN32_HOST "Cross-build the Windows host ZelmoVPN.exe and test it under Wine" ON)

if(ZELMO_WIN32_HOST)
  find_program(ZELMO_MINGW_CXX x86_64-w64-mingw32-g++-posix)
  if(NOT ZELMO_MINGW_CXX)
    message(FATAL_ERROR "x86_64-w64-mingw32-g++-posix is missing: run scripts/setup, or configure with "
      "-DZELMO_WIN32_HOST=OFF to leave the Windows host out")
  endif()
  include(ExternalProject)
  set(ZELMO_WIN32_BINARY_DIR ${CMAKE_BINARY_DIR}/win32)
  ExternalProject_Add(win32_host
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/host/win32
    BINARY_DIR ${ZELMO_WIN32_BINARY_DIR}
    CMAKE_GENERATOR ${CMAKE_GENERATOR}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw_w64_toolchain.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DZELMO_BUILD_TESTS=${ZELMO_BUILD_TESTS}
      -DZELMO_PRODUCTION=${ZELMO_PRODUCTION}
    # Its own sources change without the main build noticing; its build tool decides what is new.
    BUILD_ALWAYS ON
    # The machine is shared: the nested build takes no more jobs than the main one is asked for.
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --parallel 4
    INSTALL_COMMAND "")

  if(ZELMO_BUILD_TESTS)
    find_program(ZELMO_WINE wine)
    find_program(ZELMO_XVFB_RUN xvfb-run)
    if(NOT ZELMO_WINE OR NOT ZELMO_XVFB_RUN)
      message(FATAL_ERROR "wine and xvfb-run run the Windows host's tests: run scripts/setup")
    endif()
    add_test(NAME host/win32/under_wine
      COMMAND ${CMAKE_SOURCE_DIR}/tests/host/win32/run_under_wine.sh ${ZELMO_WIN32_BINARY_DIR})
    # One entry runs every host test in turn, each starting Wine programs that take seconds on a
    # quiet machine and tens of seconds on a loaded one; the limit only catches a run that hangs.
    set_tests_properties(host/win32/under_wine PROPERTIES TIMEOUT 1500)
  endif()
endif()
