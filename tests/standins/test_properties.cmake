# The stand-in commands run as child programs; each test has its own folder, rules and log, and
# the test process keeps nothing: no whole-binary run.
set(ZELMO_TEST_WHOLE_BINARY FALSE)
