#pragma once

#include "core/common/json.h"

#include <QByteArray>

#include <functional>
#include <string>
#include <vector>

namespace json {

// Parses UTF-8 JSON text as parse() does, with its checks and its failures, except for one array:
// the value reached from the top-level object through the keys of `path` ({"data",
// "notifications"}). When that value is an array, each object in it is handed to `take` as soon
// as its closing brace has been read, in order, and none of the array's elements stays in the
// document, which holds the array empty. A reply listing thousands of records so never exists as
// one document of thousands of objects beside the records made from it.
//
// A key that appears twice keeps its last value, as in parse(): `begin` is called whenever such
// an array starts, so that what was taken from an earlier one can be dropped.
Json parseTakingArray(const QByteArray &utf8, const std::vector<std::string> &path,
                      const std::function<void()> &begin, const std::function<void(Json &&)> &take);

} // namespace json
