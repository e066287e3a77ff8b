// Stands in for a Windows command (powershell, schtasks, reg.exe, taskkill, explorer, cmd) on a
// machine that has none. Each call is appended to the log named by ZELMO_STANDIN_LOG and answered
// from the rules file named by ZELMO_STANDIN_RULES. A call that no rule answers fails loudly, so a
// test notices a command it did not expect.
#include "invocation.h"
#include "locked_file.h"
#include "rule_book.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

constexpr int noRuleExitCode = 97;
constexpr int setupFailureExitCode = 96;
constexpr int defaultQuietMs = 100;

std::string dumped(const nlohmann::json &value) {
    // Arguments and input are whatever the caller sent; invalid UTF-8 must not stop the record.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string requiredVariable(const char *name) {
    const char *value = std::getenv(name);
    if (!value || !*value)
        throw std::runtime_error(std::string("the environment variable ") + name +
                                 " is not set; tests set it through StandInCommands");
    return value;
}

int quietPeriodMs() {
    const char *value = std::getenv("ZELMO_STANDIN_STDIN_WAIT_MS");
    if (!value || !*value)
        return defaultQuietMs;
    char *end = nullptr;
    const long ms = std::strtol(value, &end, 10);
    if (*end != '\0' || ms < 0 || ms > 60000)
        throw std::runtime_error(
            "ZELMO_STANDIN_STDIN_WAIT_MS must be a number of milliseconds from 0 to 60000");
    return static_cast<int>(ms);
}

std::string logLine(const Invocation &call, const std::optional<std::size_t> &rule) {
    nlohmann::ordered_json line;
    line["program"] = call.program;
    line["args"] = call.arguments;
    line["stdin"] = call.input.data;
    line["stdinClosed"] = call.input.closed;
    line["cwd"] = call.workingDirectory;
    line["env"] = nlohmann::ordered_json::object();
    for (const auto &[name, value] : call.environment)
        line["env"][name] = value;
    line["rule"] = rule ? nlohmann::ordered_json(*rule) : nlohmann::ordered_json(nullptr);
    line["pid"] = call.processId;
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

void writeOut(std::FILE *stream, const std::string &text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

void writeSideEffect(const Rule &rule) {
    std::ofstream file(*rule.writePath, std::ios::binary | std::ios::trunc);
    file << rule.writeContent;
    file.close();
    if (!file)
        throw std::runtime_error("cannot write the file " + *rule.writePath + " that the rule asks for");
}

} // namespace

int main(int argc, char **argv) {
    std::string name = std::filesystem::path(argc > 0 && argv[0] ? argv[0] : "").filename().string();
    try {
        const std::string logPath = requiredVariable("ZELMO_STANDIN_LOG");
        const Invocation call = captureInvocation(argc, argv, quietPeriodMs());
        name = call.program;

        // The call is recorded even when the rules cannot be read, so the test sees what was asked.
        std::optional<RuleBook> book;
        std::optional<std::size_t> chosen;
        std::string rulesProblem;
        try {
            book = RuleBook::load(requiredVariable("ZELMO_STANDIN_RULES"));
            chosen = book->choose(call);
        } catch (const std::exception &error) {
            rulesProblem = error.what();
        }
        appendLocked(logPath, logLine(call, chosen));
        if (!rulesProblem.empty())
            throw std::runtime_error(rulesProblem);

        if (!chosen) {
            std::string message = "stand-in " + call.program +
                                  ": no rule matches this call; arguments: " + dumped(call.arguments);
            if (!call.input.data.empty())
                message += "; standard input: " + dumped(call.input.data);
            writeOut(stderr, message + "\n");
            return noRuleExitCode;
        }

        const Rule &rule = book->rule(*chosen);
        if (rule.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(rule.delayMs));
        if (rule.writePath)
            writeSideEffect(rule);
        writeOut(stdout, rule.standardOutput);
        writeOut(stderr, rule.standardError);
        return rule.exitCode;
    } catch (const std::exception &error) {
        writeOut(stderr, "stand-in " + name + ": " + error.what() + "\n");
        return setupFailureExitCode;
    }
}
