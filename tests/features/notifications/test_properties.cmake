# The inbox, offscreen, against the local service's backend.
set(ZELMO_TEST_LIBRARIES app_test_support local_service)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
