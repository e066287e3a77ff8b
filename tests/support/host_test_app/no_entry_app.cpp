// A library that loads but has no app entry point.
extern "C" __attribute__((visibility("default"))) int zelmo_not_the_entry() {
    return 0;
}
