# Plain records and their JSON: nothing is kept for the process, so no whole-binary run.
set(ZELMO_TEST_WHOLE_BINARY FALSE)
