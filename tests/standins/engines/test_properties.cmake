# The stand-in engines run as child programs with each test's own configuration; the test process
# keeps nothing: no whole-binary run.
set(ZELMO_TEST_WHOLE_BINARY FALSE)
