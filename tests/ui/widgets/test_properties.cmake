# The path-data reader the icons are drawn with.
set(ZELMO_TEST_LIBRARIES app_test_support)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
