/*
 * Loads an array of answer rules from JSON and finds the first one that matches a call. load
 * checks the whole file up front, turning each object into a Rule through RuleReader, so choose
 * works on valid rules only. When some rule has a use limit, choose keeps counts in a state file
 * beside the rules, shared by separate runs of the command and changed under a file lock.
 */
#include "rule_book.h"

#include "locked_file.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <stdexcept>

using nlohmann::json;

namespace {

// parseRule rejects a key that is not listed here, so a misspelt condition fails instead of
// quietly widening its rule. A new key needs an entry here as well as its reading code.
const std::set<std::string> knownKeys{"program",        "args",        "argsContains",  "argsRegex",
                                      "scriptContains", "scriptRegex", "stdinContains", "stdinRegex",
                                      "once",           "times",       "exitCode",      "stdout",
                                      "stderr",         "delayMs",     "writeFile"};

// Typed access to one rule's keys, with errors that name the rule's index from 0. It keeps a
// reference, so the JSON object must outlive it.
class RuleReader {
public:
    RuleReader(const json &object, std::size_t index) : _object(object), _index(index) {}

    [[noreturn]] void fail(const std::string &what) const {
        throw std::runtime_error("rule " + std::to_string(_index) + " of the rules file: " + what);
    }

    // Null means the key is absent. A key whose value is JSON null is found, and then fails the
    // type checks of the callers.
    const json *find(const char *key) const {
        const auto found = _object.find(key);
        return found == _object.end() ? nullptr : &*found;
    }

    std::optional<std::string> string(const char *key) const {
        const json *value = find(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            fail(std::string("\"") + key + "\" must be a string");
        return value->get<std::string>();
    }

    std::optional<int> integer(const char *key, int lowest, int highest) const {
        const json *value = find(key);
        if (!value)
            return std::nullopt;
        // The range is checked as long long before narrowing to int, so 4294967297 is refused
        // rather than possibly wrapping to 1.
        if (!value->is_number_integer() || value->get<long long>() < lowest ||
            value->get<long long>() > highest)
            fail(std::string("\"") + key + "\" must be a whole number from " + std::to_string(lowest) +
                 " to " + std::to_string(highest));
        return value->get<int>();
    }

    TextCondition text(const char *containsKey, const char *regexKey) const {
        TextCondition condition;
        condition.contains = string(containsKey);
        if (const auto pattern = string(regexKey)) {
            try {
                // With multiline, ^ and $ also match at line breaks inside the text, so a pattern
                // can pin one line of a longer script.
                condition.pattern.emplace(*pattern, std::regex::ECMAScript | std::regex::multiline);
            } catch (const std::regex_error &error) {
                fail(std::string("\"") + regexKey + "\" is not a valid regular expression: " + error.what());
            }
        }
        return condition;
    }

private:
    const json &_object;
    std::size_t _index;
};

Rule parseRule(const json &object, std::size_t index) {
    // The reader only stores the reference, so it can be built before the type check and report
    // that failure too.
    const RuleReader read(object, index);
    if (!object.is_object())
        read.fail("must be an object");
    for (const auto &[key, value] : object.items()) {
        if (!knownKeys.contains(key))
            read.fail("unknown key \"" + key + "\"");
    }
    Rule rule;
    rule.program = read.string("program");
    if (const json *args = read.find("args")) {
        if (!args->is_array())
            read.fail("\"args\" must be an array of strings");
        // Set before the loop so that "args": [] becomes a present, empty list, which matches only
        // calls without arguments. Without the key, the arguments are not compared.
        rule.arguments.emplace();
        for (const json &argument : *args) {
            if (!argument.is_string())
                read.fail("\"args\" must be an array of strings");
            rule.arguments->push_back(argument.get<std::string>());
        }
    }
    rule.joinedArguments = read.text("argsContains", "argsRegex");
    rule.script = read.text("scriptContains", "scriptRegex");
    rule.input = read.text("stdinContains", "stdinRegex");
    if (const json *once = read.find("once")) {
        if (!once->is_boolean())
            read.fail("\"once\" must be true or false");
        // "once": true is stored as a limit of 1, while false sets no limit.
        if (once->get<bool>())
            rule.times = 1;
    }
    if (const auto times = read.integer("times", 1, 1000000)) {
        // Only a limit set by "once": true clashes; "once": false beside "times": 3 gives a limit
        // of 3.
        if (rule.times)
            read.fail("give either \"once\" or \"times\"");
        rule.times = times;
    }
    rule.exitCode = read.integer("exitCode", 0, 255).value_or(0);
    rule.standardOutput = read.string("stdout").value_or("");
    rule.standardError = read.string("stderr").value_or("");
    rule.delayMs = read.integer("delayMs", 0, 600000).value_or(0);
    if (const json *file = read.find("writeFile")) {
        // "path" is required and "content" optional. The loop also refuses other keys and values
        // that are not text, and one bad entry keeps valid false.
        bool valid = file->is_object() && file->contains("path");
        if (valid) {
            for (const auto &[key, value] : file->items())
                valid = valid && (key == "path" || key == "content") && value.is_string();
        }
        if (!valid)
            read.fail("\"writeFile\" must be {\"path\": text, \"content\": text}");
        rule.writePath = (*file)["path"].get<std::string>();
        rule.writeContent = file->value("content", "");
    }
    return rule;
}

std::string readWholeFile(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read the rules file " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// Both parts must hold when both are given, and each may match anywhere in the text. With neither,
// the condition holds for any text.
bool TextCondition::holdsFor(const std::string &text) const {
    if (contains && text.find(*contains) == std::string::npos)
        return false;
    return !pattern || std::regex_search(text, *pattern);
}

// The conditions that are given must all hold, and absent ones are skipped, so a rule without
// conditions matches every call. Such a catch-all belongs last, because choose takes the first
// match.
bool Rule::matches(const Invocation &call) const {
    if (program && normalizedProgramName(*program) != normalizedProgramName(call.program))
        return false;
    if (arguments && *arguments != call.arguments)
        return false;
    if (joinedArguments.isSet() && !joinedArguments.holdsFor(call.joinedArguments()))
        return false;
    // A script condition fails for a call without "-Command", even where the pattern would accept
    // empty text.
    if (script.isSet() && !(call.script && script.holdsFor(*call.script)))
        return false;
    return !input.isSet() || input.holdsFor(call.input.data);
}

RuleBook RuleBook::load(const std::string &path) {
    RuleBook book;
    book._path = path;
    // The raw text is kept because choose ties its use counts to it.
    book._text = readWholeFile(path);
    json document;
    try {
        document = json::parse(book._text);
    } catch (const json::parse_error &error) {
        throw std::runtime_error("the rules file " + path + " is not valid JSON: " + error.what());
    }
    if (!document.is_array())
        throw std::runtime_error("the rules file " + path + " must hold a JSON array of rules");
    for (std::size_t i = 0; i < document.size(); ++i)
        book._rules.push_back(parseRule(document[i], i));
    return book;
}

std::optional<std::size_t> RuleBook::choose(const Invocation &call) const {
    bool limited = false;
    for (const Rule &rule : _rules)
        limited = limited || rule.times.has_value();
    // Without limits nothing has to be remembered, so the state file is neither created nor
    // locked.
    if (!limited) {
        for (std::size_t i = 0; i < _rules.size(); ++i) {
            if (_rules[i].matches(call))
                return i;
        }
        return std::nullopt;
    }

    // The key marks which rules the counts belong to: when the text changes, the stored key
    // normally no longer matches and counting starts at zero.
    const std::string rulesKey = std::to_string(std::hash<std::string>{}(_text));
    std::optional<std::size_t> chosen;
    // Choosing and counting happen under one lock, so two commands running at once cannot both
    // take a rule's last use.
    updateLocked(_path + ".state", [&](const std::string &previous) {
        std::vector<long long> uses(_rules.size(), 0);
        // With exceptions off, the empty file of a first run or damaged text yields a value that
        // is not an object, and the counts stay at zero.
        const json state = json::parse(previous, nullptr, false);
        if (state.is_object() && state.value("rules", "") == rulesKey && state.contains("uses") &&
            state["uses"].is_array() && state["uses"].size() == uses.size()) {
            for (std::size_t i = 0; i < uses.size(); ++i)
                uses[i] = state["uses"][i].is_number_integer() ? state["uses"][i].get<long long>() : 0;
        }
        // Suppose rule 0 has a limit of 1, rule 1 has none and both match. The first call picks 0
        // and leaves uses at 1, 0; the second finds 0 used up, picks 1 and leaves 1, 1.
        for (std::size_t i = 0; i < _rules.size() && !chosen; ++i) {
            if ((!_rules[i].times || uses[i] < *_rules[i].times) && _rules[i].matches(call)) {
                chosen = i;
                ++uses[i];
            }
        }
        // The state is written back even when no rule was chosen, with its counts unchanged.
        return json{{"rules", rulesKey}, {"uses", uses}}.dump() + "\n";
    });
    return chosen;
}
