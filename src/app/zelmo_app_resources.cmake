# The bundled fonts, icons and pictures (with the fonts' and icons' licence texts), compiled into
# the app library as ":/assets/...". New files under assets/ are picked up at the next configure.
file(GLOB_RECURSE ZELMO_ASSET_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/assets/fonts/*.otf
  ${CMAKE_SOURCE_DIR}/assets/fonts/*.ttf
  ${CMAKE_SOURCE_DIR}/assets/fonts/*.txt
  ${CMAKE_SOURCE_DIR}/assets/icons/*.svg
  ${CMAKE_SOURCE_DIR}/assets/icons/LICENSE*
  ${CMAKE_SOURCE_DIR}/assets/images/*.png)
list(SORT ZELMO_ASSET_FILES)
qt_add_resources(zelmo_app "zelmo_assets"
  PREFIX "/"
  BASE "${CMAKE_SOURCE_DIR}"
  FILES ${ZELMO_ASSET_FILES})
