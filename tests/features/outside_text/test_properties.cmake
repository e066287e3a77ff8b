# Outside text where each screen shows it, offscreen.
set(ZELMO_TEST_LIBRARIES app_test_support)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
