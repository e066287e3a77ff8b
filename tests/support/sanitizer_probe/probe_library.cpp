/*
 * Performs an int addition past INT_MAX and an unguarded pointer read for its callers.
 */
#include "probe_library.h"

#include <climits>

int sanitizer_probe_overflow(int value) {
    int sum = INT_MAX;
    sum += value;
    return sum;
}

int sanitizer_probe_read(const int *where) {
    return *where;
}
