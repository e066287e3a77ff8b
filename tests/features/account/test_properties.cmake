# The account page offscreen; the dialogs' calls go to a local service in the test process.
set(ZELMO_TEST_LIBRARIES app_test_support local_service)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
