# The speed test runs against the local service's download.
set(ZELMO_TEST_LIBRARIES local_service)
