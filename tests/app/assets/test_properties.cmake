# The bundled assets, loaded as the app loads them.
set(ZELMO_TEST_LIBRARIES app_test_support Qt6::Svg)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
