# The sign-in pages, offscreen against a fake host and the local service.
set(ZELMO_TEST_LIBRARIES app_test_support local_service)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
