# Downloads run against the local service's installer host.
set(ZELMO_TEST_LIBRARIES local_service)
