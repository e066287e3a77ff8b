# The real ZelmoVPN under a virtual display with a tray host. Its clean-up ends every engine of
# this user whose command line names "zelmovpn", which other tests' engines do: these run alone.
set(ZELMO_TEST_PROPERTIES RUN_SERIAL TRUE)
# One test starts the real app library.
add_dependencies(${name} app)
# The native-view contract test serves the app from a local service of its own.
set(ZELMO_TEST_LIBRARIES local_service)
