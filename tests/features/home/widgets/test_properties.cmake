# The dashboard and the home screen's views with given state, offscreen.
set(ZELMO_TEST_LIBRARIES app_test_support)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
