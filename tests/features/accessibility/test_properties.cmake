# Every page walked through the toolkit's accessibility interface and used from the keyboard,
# offscreen, against the local service and the stand-in commands.
set(ZELMO_TEST_LIBRARIES app_test_support local_service)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
