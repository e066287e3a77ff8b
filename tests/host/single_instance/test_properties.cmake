# The Linux host's single-instance guard against folders made or planted by the tests.
set(ZELMO_TEST_LIBRARIES zelmo_host)
