# The bundled fonts, icons, pictures and the world outline (with the fonts' and icons' licence
# texts), compiled into the app library as ":/assets/...". New files under assets/ are picked up
# at the next configure.
file(GLOB_RECURSE ZELMO_ASSET_FILES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/assets/fonts/*.otf
  ${CMAKE_SOURCE_DIR}/assets/fonts/*.ttf
  ${CMAKE_SOURCE_DIR}/assets/fonts/*.txt
  ${CMAKE_SOURCE_DIR}/assets/icons/*.svg
  ${CMAKE_SOURCE_DIR}/assets/icons/LICENSE*
  ${CMAKE_SOURCE_DIR}/assets/images/*.png
  ${CMAKE_SOURCE_DIR}/assets/maps/*.geo.json)
list(SORT ZELMO_ASSET_FILES)
qt_add_resources(zelmo_app "zelmo_assets"
  PREFIX "/"
  BASE "${CMAKE_SOURCE_DIR}"
  FILES ${ZELMO_ASSET_FILES})

# Qt's own texts in Persian (the fields' context menu, the standard buttons): Debian's
# qt6-translations-l10n ships them; they are copied from the installed package at build time.
find_file(ZELMO_QTBASE_FA_QM qtbase_fa.qm
  PATHS /usr/share/qt6/translations "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS}"
  # Data, the same for every platform: in a cross build too it comes from this machine.
  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT ZELMO_QTBASE_FA_QM)
  message(FATAL_ERROR "qtbase_fa.qm not found: install the Debian package qt6-translations-l10n")
endif()
configure_file(${ZELMO_QTBASE_FA_QM} ${CMAKE_CURRENT_BINARY_DIR}/translations/qtbase_fa.qm COPYONLY)
qt_add_resources(zelmo_app "zelmo_toolkit_translations"
  PREFIX "/"
  BASE "${CMAKE_CURRENT_BINARY_DIR}"
  FILES ${CMAKE_CURRENT_BINARY_DIR}/translations/qtbase_fa.qm)
