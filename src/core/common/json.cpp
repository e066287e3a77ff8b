/*
 * Converts between Qt strings and JSON values, writes values in an indented and a compact form,
 * and reads typed members with errors that name the key. The QString, byte and append forms of a
 * layout share one private dump helper, so their settings cannot drift apart. Both parse overloads
 * end in the byte version, which checks nesting before the library builds a value. The typed
 * member readers go through member(), which folds an absent key and a null into one null pointer.
 */
#include "core/common/json.h"

#include "core/common/app_error.h"

namespace json {

std::string toStd(const QString &text) {
    return text.toStdString();
}

QString fromStd(const std::string &text) {
    return QString::fromStdString(text);
}

namespace {

std::string prettyText(const Json &value) {
    // With the replace handler, invalid UTF-8 in a string is written as U+FFFD; the default
    // handler would throw in the middle of writing.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace

QString pretty(const Json &value) {
    return fromStd(prettyText(value));
}

// The first line gets no indent because it continues whatever the caller has already written, such
// as a key. At depth 1, {"a":1} comes out as "{", then "a": 1 behind four spaces (two of its own,
// two added), then "}" behind two.
void appendPretty(std::string &text, const Json &value, int depth) {
    const std::string piece = prettyText(value);
    const size_t indent = size_t(2 * depth);
    // A line break inside a string is written escaped, so every raw one starts a line of the form.
    size_t from = 0;
    for (size_t lineEnd = piece.find('\n'); lineEnd != std::string::npos; lineEnd = piece.find('\n', from)) {
        text.append(piece, from, lineEnd + 1 - from);
        text.append(indent, ' ');
        from = lineEnd + 1;
    }
    // The last line has no break, so the loop leaves it for here; a one-line value such as 5 or {}
    // is appended whole by this call.
    text.append(piece, from, std::string::npos);
}

namespace {

std::string compactText(const Json &value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

QString compact(const Json &value) {
    return fromStd(compactText(value));
}

QByteArray compactUtf8(const Json &value) {
    return QByteArray::fromStdString(compactText(value));
}

bool withinDepth(QByteArrayView utf8, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : utf8) {
        if (inString) {
            // A backslash covers just the one character after it: in "\\" the second backslash is
            // used up, so the next quote does close the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // The limit itself is allowed: with limit 2, "[[" passes and a third "[" returns false
            // at once, without reading the rest.
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

Json parse(const QByteArray &utf8) {
    if (!withinDepth(utf8))
        throw AppError(QStringLiteral("Malformed JSON: nested deeper than %1 levels").arg(kMaxDepth));
    try {
        return Json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const Json::exception &e) {
        // Callers see AppError in place of the library's own exception type.
        throw AppError(QStringLiteral("Malformed JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

Json parse(const QString &text) {
    return parse(text.toUtf8());
}

Json stringArray(const QStringList &items) {
    Json array = Json::array();
    for (const QString &item : items)
        array.push_back(toStd(item));
    return array;
}

namespace {

QString typeError(const char *key, const char *expected, const Json &value) {
    // The three texts go in with a single arg() call, so a "%3" inside a key is not taken for a
    // placeholder.
    return QStringLiteral("Expected %1 for \"%2\", got %3")
        .arg(QLatin1String(expected), QLatin1String(key), QLatin1String(value.type_name()));
}

// The pointer leads into the given object and holds only while that object lives unchanged.
const Json *member(const Json &object, const char *key) {
    if (!object.is_object())
        throw TypeError(typeError(key, "an object around", object));
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

} // namespace

QString requireString(const Json &object, const char *key) {
    const Json *value = member(object, key);
    // An absent key has no value to describe, so a null stands in: reading "id" from {} reports a
    // string expected, got null.
    if (value == nullptr || !value->is_string())
        throw TypeError(typeError(key, "a string", value ? *value : Json()));
    return fromStd(value->get_ref<const std::string &>());
}

std::optional<QString> optionalString(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(typeError(key, "a string", *value));
    return fromStd(value->get_ref<const std::string &>());
}

std::optional<bool> optionalBool(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_boolean())
        throw TypeError(typeError(key, "a boolean", *value));
    return value->get<bool>();
}

std::optional<qint64> optionalInt(const Json &object, const char *key) {
    const Json *value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    // The test is on how the number was written: 3 is accepted, 3.0 is a float and throws.
    if (!value->is_number_integer())
        throw TypeError(typeError(key, "an integer", *value));
    return value->get<qint64>();
}

// Hands back the same reference it was given, so the check can sit inside an expression; the
// argument must outlive the result.
const Json &requireObject(const Json &value, const char *what) {
    if (!value.is_object())
        throw TypeError(typeError(what, "an object", value));
    return value;
}

const Json &requireArray(const Json &value, const char *what) {
    if (!value.is_array())
        throw TypeError(typeError(what, "an array", value));
    return value;
}

} // namespace json
