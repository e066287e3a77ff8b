/*
 * Gathers what the process can learn about its own start: name, arguments, script, folder, chosen
 * environment variables, process id and standard input. captureInvocation fills one Invocation
 * from these, and the helpers give rule matching comparable forms of names and arguments.
 */
#include "invocation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace {

// Variables that tell where the app expects its folders; tests check what a child inherited.
constexpr const char *recordedVariables[] = {"APPDATA", "LOCALAPPDATA", "TEMP", "TMP", "HOME", "USERPROFILE"};

// The casts matter because tolower is undefined for negative char values, which bytes above 127
// can be.
bool equalsIgnoringCase(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string Invocation::joinedArguments() const {
    std::string joined;
    for (const std::string &argument : arguments) {
        if (!joined.empty())
            joined += ' ';
        // No quoting is added, so the arguments "a b" and "c" join to the same text as "a", "b"
        // and "c".
        joined += argument;
    }
    return joined;
}

std::optional<std::string> powerShellScript(const std::vector<std::string> &arguments) {
    const auto command = std::find_if(arguments.begin(), arguments.end(),
                                      [](const std::string &a) { return equalsIgnoringCase(a, "-Command"); });
    if (command == arguments.end())
        return std::nullopt;
    std::string script;
    for (auto word = command + 1; word != arguments.end(); ++word) {
        // Testing the position rather than an empty script keeps the space after an empty first
        // word: "" and "x" give " x". A trailing "-Command" gives an empty script, not none.
        if (word != command + 1)
            script += ' ';
        script += *word;
    }
    return script;
}

Invocation captureInvocation(int argc, char **argv, int quietMs) {
    Invocation call;
    // A missing argv[0] leaves the program name empty.
    const std::string first = argc > 0 && argv[0] ? argv[0] : "";
    call.program = std::filesystem::path(first).filename().string();
    for (int i = 1; i < argc; ++i)
        call.arguments.emplace_back(argv[i]);
    call.script = powerShellScript(call.arguments);
    // The error_code overload does not throw on a lookup failure, for example when the folder was
    // deleted; the path is then empty.
    std::error_code error;
    call.workingDirectory = std::filesystem::current_path(error).string();
    for (const char *name : recordedVariables) {
        if (const char *value = std::getenv(name))
            call.environment.emplace_back(name, value);
    }
    call.processId = static_cast<long>(::getpid());
    call.input = readStandardInput(quietMs);
    return call;
}

std::string normalizedProgramName(const std::string &name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "reg.exe" has 7 characters and is cut to "reg"; a bare ".exe" stays as it is.
    if (lower.size() > 4 && lower.ends_with(".exe"))
        lower.resize(lower.size() - 4);
    return lower;
}
