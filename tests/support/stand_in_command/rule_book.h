#pragma once

#include "invocation.h"

#include <cstddef>
#include <optional>
#include <regex>
#include <string>
#include <vector>

// A text condition: a substring or a regular expression (ECMAScript, searched, "^" and "$" also
// at line ends).
struct TextCondition {
    std::optional<std::string> contains;
    std::optional<std::regex> pattern;

    bool holdsFor(const std::string &text) const;
    bool isSet() const { return contains || pattern; }
};

// One answer of the rules file with the conditions under which it is given. Every condition that
// is set must hold.
struct Rule {
    std::optional<std::string> program;
    std::optional<std::vector<std::string>> arguments; // exactly these
    TextCondition joinedArguments;
    TextCondition script;
    TextCondition input;
    std::optional<int> times; // how often the rule answers; unlimited when absent

    int exitCode = 0;
    std::string standardOutput;
    std::string standardError;
    int delayMs = 0;
    std::optional<std::string> writePath;
    std::string writeContent;

    bool matches(const Invocation &call) const;
};

// The rules file: a JSON array of rules; the first rule that matches and has uses left answers.
// Uses of rules with a limit are counted in a state file beside the rules ("<rules>.state"),
// shared by every instance under a lock; a changed rules file starts the counts again.
class RuleBook {
public:
    // Fails with std::runtime_error naming the rule and key at fault.
    static RuleBook load(const std::string &path);

    // Picks the answering rule and counts its use; none when no rule answers.
    std::optional<std::size_t> choose(const Invocation &call) const;
    const Rule &rule(std::size_t index) const { return _rules.at(index); }

private:
    std::string _path;
    std::string _text;
    std::vector<Rule> _rules;
};
