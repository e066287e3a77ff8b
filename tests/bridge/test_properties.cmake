# The entry-point test loads the stand-in app library at run time.
set(ZELMO_TEST_LIBRARIES ${CMAKE_DL_LIBS})
