# Redraws the icon and fails when the committed file differs from the drawing.
execute_process(COMMAND ${TOOL} ${OUTPUT} RESULT_VARIABLE drawn)
if(NOT drawn EQUAL 0)
  message(FATAL_ERROR "zelmo_app_icon failed: ${drawn}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${COMMITTED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${COMMITTED} is not what zelmo_app_icon draws; run it to redraw the icon")
endif()
