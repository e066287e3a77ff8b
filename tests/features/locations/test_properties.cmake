# The locations drawer, its rows and the flags, offscreen; flags from the local service.
set(ZELMO_TEST_LIBRARIES app_test_support local_service)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
