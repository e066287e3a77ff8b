// A library where the Windows host looks for the app and finds no entry point.
extern "C" __declspec(dllexport) int zelmo_app_main_missing() {
    return 0;
}
