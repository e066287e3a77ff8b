# The update dialogs, offscreen, against the local service's version record.
set(ZELMO_TEST_LIBRARIES app_test_support local_service)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
