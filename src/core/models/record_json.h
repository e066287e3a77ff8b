#pragma once

#include "core/common/date_time.h"
#include "core/common/json.h"

#include <QtGlobal>

#include <optional>

// Reads shared by the backend records. Every record reads its reply object the same way: a
// required value must be there with its JSON type, an optional one may be absent or null but
// otherwise must have its type; anything else fails with TypeError.
namespace recordJson {

// The member's value, or a JSON null when the key is absent. Fails with TypeError when
// `object` is not an object.
const Json &member(const Json &object, const char *key);

// A JSON number truncated towards zero; a number that does not fit fails with TypeError
// rather than wrapping.
qint64 requireInteger(const Json &object, const char *key);
std::optional<qint64> optionalInteger(const Json &object, const char *key);
std::optional<int> optionalInt(const Json &object, const char *key);

double requireNumber(const Json &object, const char *key);
std::optional<double> optionalNumber(const Json &object, const char *key);

// An optional string read as an ISO-8601 date-time; a string that does not parse gives none.
std::optional<DateTime> optionalDateTime(const Json &object, const char *key);

// Null or absent gives nullptr.
const Json *optionalObject(const Json &object, const char *key);
const Json *optionalArray(const Json &object, const char *key);

// A reply "data" that may be null: null reads as an empty object, any other non-object fails.
const Json &objectOrEmpty(const Json &data, const char *what);

} // namespace recordJson
