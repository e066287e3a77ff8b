#pragma once

#include "bridge/channel_value.h"
#include "bridge/method_outcome.h"

#include <nlohmann/json.hpp>

#include <vector>

// Channel values in JSON, each tagged with its type so that a test can write any argument and
// read any answer exactly: {"none": null}, {"bool": b}, {"int": i}, {"real": r}, {"text": s},
// {"bytes": [..]}, {"list": [..]}, {"map": {..}}. In an argument, {"resultOf": n} stands for the
// success value of the n-th earlier call (none when that call did not succeed).
nlohmann::ordered_json EncodeValue(const bridge::ChannelValue &value);
bridge::ChannelValue DecodeValue(const nlohmann::ordered_json &json,
                                 const std::vector<bridge::MethodOutcome> &earlier);

// {"kind": "success", "value": ..} | {"kind": "error", "code", "message", "details"} |
// {"kind": "notImplemented"} | {"kind": "noHandler"}
nlohmann::ordered_json EncodeOutcome(const bridge::MethodOutcome &outcome);
