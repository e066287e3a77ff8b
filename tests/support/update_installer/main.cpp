// Writes to the file that ZELMO_TEST_INSTALLER_MARKER names, whole (through a temporary file and
// a rename, so a reader never sees half of it):
//
//   arguments=<count of arguments>
//   parent=<parent process id>
//
// and ends with exit code 0; without the variable it ends with exit code 2.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

int main(int argc, char **) {
    const char *marker = std::getenv("ZELMO_TEST_INSTALLER_MARKER");
    if (marker == nullptr || *marker == '\0')
        return 2;
    const std::string partial = std::string(marker) + ".partial";
    std::FILE *file = std::fopen(partial.c_str(), "w");
    if (file == nullptr)
        return 3;
    std::fprintf(file, "arguments=%d\nparent=%ld\n", argc - 1, static_cast<long>(getppid()));
    if (std::fclose(file) != 0 || std::rename(partial.c_str(), marker) != 0)
        return 4;
    return 0;
}
