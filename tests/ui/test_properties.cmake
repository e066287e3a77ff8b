# The clock of the app's animations, with a real widgets application.
set(ZELMO_TEST_LIBRARIES app_test_support)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
