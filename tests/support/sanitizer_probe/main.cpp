// sanitizer_probe undefined|undefined-in-library|address: does what its argument names and
// should never get to the end of it.
#include "probe_library.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 2)
        return 2;
    // The operand comes from outside so the compiler cannot see the fault coming.
    const int one = static_cast<int>(std::strlen(argv[0]) > 0);
    if (std::strcmp(argv[1], "undefined") == 0) {
        int sum = INT_MAX;
        sum += one;
        std::printf("%d\n", sum);
    } else if (std::strcmp(argv[1], "undefined-in-library") == 0) {
        std::printf("%d\n", sanitizer_probe_overflow(one));
    } else if (std::strcmp(argv[1], "address") == 0) {
        // Kept where the compiler must read it back, so it does not warn of what follows.
        int *volatile block = static_cast<int *>(std::malloc(sizeof(int)));
        std::free(block);
        std::printf("%d\n", sanitizer_probe_read(block));
    } else {
        return 2;
    }
    return 0;
}
