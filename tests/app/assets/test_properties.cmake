# Fonts and SVG rendering need a QGuiApplication.
set(ZELMO_TEST_LIBRARIES zelmo_app)
target_compile_definitions(${name} PRIVATE ZELMO_TEST_WIDGETS)
