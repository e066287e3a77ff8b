set(ZELMO_TEST_LIBRARIES local_service)
# Each test starts a local service of its own and talks to it as a client would; nothing of the
# process carries over: no whole-binary run.
set(ZELMO_TEST_WHOLE_BINARY FALSE)
