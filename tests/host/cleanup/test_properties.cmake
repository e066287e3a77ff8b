# The clean-up ends every engine of this user whose command line names "zelmovpn", which other
# tests' engines do: these tests run alone.
set(ZELMO_TEST_LIBRARIES zelmo_host)
set(ZELMO_TEST_PROPERTIES RUN_SERIAL TRUE)
# The clean-up keeps nothing between calls; each test has its own files and processes. Running
# alone, a whole-binary run would hold every other test back: none.
set(ZELMO_TEST_WHOLE_BINARY FALSE)
