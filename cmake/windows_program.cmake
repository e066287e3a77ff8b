# The Windows program (its development form, dist-dev/ZelmoVPN-win64, made by
# scripts/build-windows --development) under Wine, end to end,
# with the label "windows". Registered only when the Windows SDK (scripts/windows-sdk) has been
# built on this machine; scripts/test then builds both forms of the program before it runs the test.
if(ZELMO_BUILD_TESTS AND ZELMO_WIN32_HOST)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/windows-sdk --print-path
    OUTPUT_VARIABLE ZELMO_WINDOWS_SDK_DIR OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(EXISTS "${ZELMO_WINDOWS_SDK_DIR}/.complete")
    add_test(NAME windows/program_under_wine
      COMMAND ${CMAKE_SOURCE_DIR}/tests/scripts/windows_program_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})
    set_tests_properties(windows/program_under_wine PROPERTIES LABELS windows RUN_SERIAL TRUE TIMEOUT 600)
  endif()
endif()
