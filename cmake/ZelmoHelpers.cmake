# Sources are collected per folder so that adding a unit never means editing a central list.

# zelmo_glob_sources(<out-var> <dir>...): every .cpp/.h below the given folders.
function(zelmo_glob_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      "${CMAKE_SOURCE_DIR}/${dir}/*.cpp" "${CMAKE_SOURCE_DIR}/${dir}/*.h")
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Adds every sub-folder of <dir> that has its own CMakeLists.txt.
function(zelmo_add_subdirectories dir)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}/${dir}"
    CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*/CMakeLists.txt")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(sub "${child}" DIRECTORY)
    add_subdirectory("${dir}/${sub}")
  endforeach()
endfunction()

# Programs that tests start (stand-in commands, stand-in engines, the local service) are
# registered here so every test executable is built after them.
function(zelmo_test_program target)
  set_property(GLOBAL APPEND PROPERTY ZELMO_TEST_PROGRAMS ${target})
endfunction()
