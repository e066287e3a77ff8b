/*
 * Reads typed values out of JSON objects for the backend records. The number, object and array
 * reads look their key up through member(), which turns an absent key into a JSON null; a required
 * read then rejects that null as a wrong type, while an optional one gives none. Integer reads go
 * on to truncated() for the range check. A value that breaks the rules throws a TypeError that
 * names its key.
 */
#include "core/models/record_json.h"

#include "core/common/app_error.h"

#include <cmath>
#include <limits>

namespace recordJson {

namespace {

[[noreturn]] void fail(const char *key, const char *expected, const Json &value) {
    throw TypeError(QStringLiteral("Expected %1 for \"%2\", got %3")
                        .arg(QLatin1String(expected), QLatin1String(key), QLatin1String(value.type_name())));
}

[[noreturn]] void outOfRange(const char *key) {
    throw TypeError(QStringLiteral("Number out of range for \"%1\"").arg(QLatin1String(key)));
}

// Truncates a JSON number towards zero and checks that it fits [min, max].
qint64 truncated(const Json &value, const char *key, qint64 min, qint64 max) {
    // Compared as quint64, because a value above the qint64 maximum would turn negative if it were
    // read as signed first. The lower bound needs no test here, since the callers pass a negative
    // min.
    if (value.is_number_unsigned()) {
        const auto n = value.get<quint64>();
        if (n > static_cast<quint64>(max))
            outOfRange(key);
        return static_cast<qint64>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<qint64>();
        if (n < min || n > max)
            outOfRange(key);
        return n;
    }
    // The fraction goes before the range check: for an int, 2147483647.9 becomes 2147483647 and
    // fits, while 2147483648.0 fails.
    const double n = std::trunc(value.get<double>());
    // Both bounds are compared as doubles; 2^63 is exactly representable, max itself is not.
    if (!std::isfinite(n) || n < static_cast<double>(min) || n >= static_cast<double>(max) + 1.0)
        outOfRange(key);
    // Safe to convert only after the check above, as casting a double that does not fit the
    // integer type is undefined behaviour.
    return static_cast<qint64>(n);
}

constexpr qint64 kInt64Min = std::numeric_limits<qint64>::min();
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();

} // namespace

const Json &member(const Json &object, const char *key) {
    // Static because a reference to it is returned and must outlive the call.
    static const Json absent;
    if (!object.is_object())
        fail(key, "an object around", object);
    const auto it = object.find(key);
    return it == object.end() ? absent : *it;
}

qint64 requireInteger(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (!value.is_number())
        fail(key, "a number", value);
    return truncated(value, key, kInt64Min, kInt64Max);
}

std::optional<qint64> optionalInteger(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        fail(key, "a number", value);
    return truncated(value, key, kInt64Min, kInt64Max);
}

std::optional<int> optionalInt(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        fail(key, "a number", value);
    // The int limits passed as bounds make this narrowing cast lossless.
    return static_cast<int>(
        truncated(value, key, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

double requireNumber(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (!value.is_number())
        fail(key, "a number", value);
    return value.get<double>();
}

std::optional<double> optionalNumber(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (value.is_null())
        return std::nullopt;
    if (!value.is_number())
        fail(key, "a number", value);
    return value.get<double>();
}

std::optional<DateTime> optionalDateTime(const Json &object, const char *key) {
    const std::optional<QString> text = json::optionalString(object, key);
    if (!text)
        return std::nullopt;
    return DateTime::parse(*text);
}

const Json *optionalObject(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (value.is_null())
        return nullptr;
    if (!value.is_object())
        fail(key, "an object", value);
    // Points into the caller's document, so it must not be used after that document is changed or
    // destroyed.
    return &value;
}

const Json *optionalArray(const Json &object, const char *key) {
    const Json &value = member(object, key);
    if (value.is_null())
        return nullptr;
    if (!value.is_array())
        fail(key, "an array", value);
    return &value;
}

// Here the second argument only names the value in the error text; it is not looked up as a key.
const Json &objectOrEmpty(const Json &data, const char *what) {
    static const Json empty = Json::object();
    if (data.is_null())
        return empty;
    if (!data.is_object())
        fail(what, "an object", data);
    return data;
}

} // namespace recordJson
