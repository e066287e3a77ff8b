# The bundled assets, loaded as the app loads them.
set(ZELMO_TEST_LIBRARIES app_test_support)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
