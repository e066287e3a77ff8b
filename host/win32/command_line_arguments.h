#pragma once

#include <string>
#include <vector>

// The process's command-line arguments after the program name, as UTF-8 texts in order (an
// argument that is not valid UTF-16 becomes the empty text); empty when the command line cannot
// be split.
std::vector<std::string> CommandLineArgumentsUtf8();
