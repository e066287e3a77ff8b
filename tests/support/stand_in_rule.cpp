/*
 * Collects a rule as one JSON object. Each fluent method stores its value under a fixed key
 * through set() and returns the same rule, so calls chain in any order. A condition or answer that
 * was not asked for has no key at all.
 */
#include "support/stand_in_rule.h"

// set() returns a reference to the local rule, and returning by value copies it before the local
// goes away.
StandInRule StandInRule::forProgram(const QString &program) {
    StandInRule rule;
    return rule.set("program", json::toStd(program));
}

StandInRule StandInRule::anyProgram() {
    return StandInRule();
}

// A key holds one value, so repeating a method replaces the earlier setting:
// argsContain("a").argsContain("b") leaves only "b".
StandInRule &StandInRule::set(const char *key, Json value) {
    _json[key] = std::move(value);
    return *this;
}

StandInRule &StandInRule::withArgs(const QStringList &args) {
    return set("args", json::stringArray(args));
}

StandInRule &StandInRule::argsContain(const QString &text) {
    return set("argsContains", json::toStd(text));
}

StandInRule &StandInRule::argsMatch(const QString &regex) {
    return set("argsRegex", json::toStd(regex));
}

StandInRule &StandInRule::scriptContains(const QString &text) {
    return set("scriptContains", json::toStd(text));
}

StandInRule &StandInRule::scriptMatches(const QString &regex) {
    return set("scriptRegex", json::toStd(regex));
}

StandInRule &StandInRule::stdinContains(const QString &text) {
    return set("stdinContains", json::toStd(text));
}

StandInRule &StandInRule::stdinMatches(const QString &regex) {
    return set("stdinRegex", json::toStd(regex));
}

StandInRule &StandInRule::times(int count) {
    return set("times", count);
}

StandInRule &StandInRule::exitCode(int code) {
    return set("exitCode", code);
}

StandInRule &StandInRule::output(const QString &text) {
    return set("stdout", json::toStd(text));
}

StandInRule &StandInRule::errorOutput(const QString &text) {
    return set("stderr", json::toStd(text));
}

StandInRule &StandInRule::delayMs(int ms) {
    return set("delayMs", ms);
}

// Path and content share one key, so a rule writes at most one file.
StandInRule &StandInRule::writesFile(const QString &path, const QString &content) {
    return set("writeFile", Json{{"path", json::toStd(path)}, {"content", json::toStd(content)}});
}
