# zelmo_coro: the include path of QCoro's header-only Task. The headers hold no platform code, so a
# cross build takes them from the build machine; only their own folders are added (never the
# system include folder above them, which a cross compiler must not see).
find_path(ZELMO_QCORO_INCLUDE_DIR qcoro/qcorotask.h
  PATH_SUFFIXES qcoro6 qcoro5
  NO_CMAKE_FIND_ROOT_PATH
  DOC "The folder holding qcoro/qcorotask.h and QCoro/QCoroTask")
if(NOT ZELMO_QCORO_INCLUDE_DIR)
  message(FATAL_ERROR "QCoro's headers (qcoro/qcorotask.h) were not found; install qcoro-qt6-dev "
    "or set ZELMO_QCORO_INCLUDE_DIR")
endif()
add_library(zelmo_coro INTERFACE)
target_include_directories(zelmo_coro SYSTEM INTERFACE
  ${ZELMO_QCORO_INCLUDE_DIR} ${ZELMO_QCORO_INCLUDE_DIR}/qcoro ${ZELMO_QCORO_INCLUDE_DIR}/QCoro)
