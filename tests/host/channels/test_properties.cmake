# The host's channel handlers, in-process on an offscreen QApplication.
set(ZELMO_TEST_LIBRARIES zelmo_host)
set(ZELMO_TEST_DEFINITIONS ZELMO_TEST_WIDGETS)
