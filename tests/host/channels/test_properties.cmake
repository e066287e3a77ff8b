# The host's channel handlers, in-process on an offscreen application.
set(ZELMO_TEST_LIBRARIES zelmo_host app_test_support)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
