#pragma once

// Adds past the end of int's range, inside the shared library.
extern "C" int sanitizer_probe_overflow(int value);
// Reads the int at where, out of the compiler's sight of the caller.
extern "C" int sanitizer_probe_read(const int *where);
