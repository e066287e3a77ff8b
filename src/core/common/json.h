#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

// Every document the system writes keeps its members in the order they were added.
using Json = nlohmann::ordered_json;

namespace json {

std::string toStd(const QString &text);
QString fromStd(const std::string &text);

// Two spaces per level, one member per line, ": " between key and value, {} for empty.
QString pretty(const Json &value);
// No whitespace at all.
QString compact(const Json &value);
// The same as UTF-8 bytes, without passing through UTF-16: for what is sent or stored.
QByteArray compactUtf8(const Json &value);
// The value in the pretty() form as it reads nested `depth` levels deep in a larger pretty()
// document, appended as UTF-8: the lines after its first are indented two spaces per level. Lets a
// large document be written piece by piece instead of being held as one value.
void appendPretty(std::string &text, const Json &value, int depth);

// Deeper than any document the system reads: copying or writing out a value goes one level down
// the stack per level, so a hostile one is refused before it exists.
inline constexpr int kMaxDepth = 256;
// Whether no array or object in the text lies deeper than the limit (brackets in strings do not
// count). Says nothing about the text being JSON.
bool withinDepth(QByteArrayView utf8, int limit = kMaxDepth);

// Parses UTF-8 JSON text; malformed text, or text nested deeper than kMaxDepth, fails with
// AppError.
Json parse(const QByteArray &utf8);
Json parse(const QString &text);

Json stringArray(const QStringList &items);

// Typed reads that fail with TypeError when the value has another type.
// The optional forms give none for an absent key or a JSON null.
QString requireString(const Json &object, const char *key);
std::optional<QString> optionalString(const Json &object, const char *key);
std::optional<bool> optionalBool(const Json &object, const char *key);
std::optional<qint64> optionalInt(const Json &object, const char *key);
const Json &requireObject(const Json &value, const char *what);
const Json &requireArray(const Json &value, const char *what);

} // namespace json
