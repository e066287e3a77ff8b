/*
 * Turns channel values into tagged JSON and back, and call outcomes into JSON for a report.
 * EncodeValue and DecodeValue recurse through lists and maps, so each nested element carries a tag
 * of its own. EncodeOutcome uses EncodeValue for a success value and for error details.
 * DecodeValue hands the earlier outcomes down unchanged, so a reference to a previous result may
 * stand at any depth of an argument.
 */
#include "channel_value_json.h"

#include <stdexcept>

using nlohmann::ordered_json;

ordered_json EncodeValue(const bridge::ChannelValue &value) {
    using Type = bridge::ChannelValue::Type;
    switch (value.type()) {
    case Type::None:
        // The JSON library reads a braced list of pairs that start with a string as an object,
        // hence the double braces for a single key.
        return {{"none", nullptr}};
    case Type::Boolean:
        return {{"bool", value.asBoolean()}};
    case Type::Integer:
        return {{"int", value.asInteger()}};
    case Type::Real:
        return {{"real", value.asReal()}};
    case Type::Text:
        return {{"text", value.asText()}};
    case Type::Bytes:
        return {{"bytes", value.asBytes()}};
    case Type::List: {
        // Starting from an explicit array makes an empty list come out as [] and not as null.
        ordered_json list = ordered_json::array();
        for (const auto &item : value.asList())
            list.push_back(EncodeValue(item));
        return {{"list", list}};
    }
    case Type::Map: {
        ordered_json map = ordered_json::object();
        for (const auto &[key, item] : value.asMap())
            map[key] = EncodeValue(item);
        return {{"map", map}};
    }
    }
    // Reached only by a type that no case above handles; a new type needs a case here and a tag in
    // DecodeValue.
    throw std::logic_error("unknown channel value type");
}

bridge::ChannelValue DecodeValue(const ordered_json &json,
                                 const std::vector<bridge::MethodOutcome> &earlier) {
    // With exactly one key, begin() below is the tag; on an empty object there would be nothing to
    // read.
    if (!json.is_object() || json.size() != 1)
        throw std::runtime_error("a tagged value must be an object with one key: " + json.dump());
    const std::string tag = json.begin().key();
    const ordered_json &body = json.begin().value();
    if (tag == "none")
        return {};
    if (tag == "bool")
        return body.get<bool>();
    if (tag == "int")
        return body.get<std::int64_t>();
    if (tag == "real")
        return body.get<double>();
    if (tag == "text")
        return body.get<std::string>();
    if (tag == "bytes")
        return body.get<bridge::ByteList>();
    if (tag == "list") {
        bridge::ValueList list;
        for (const auto &item : body)
            list.push_back(DecodeValue(item, earlier));
        return list;
    }
    if (tag == "map") {
        bridge::ValueMap map;
        for (const auto &[key, item] : body.items())
            map.emplace(key, DecodeValue(item, earlier));
        return map;
    }
    if (tag == "resultOf") {
        // The index counts from 0: after two calls, 0 and 1 are accepted and 2 throws.
        const auto index = body.get<std::size_t>();
        if (index >= earlier.size())
            throw std::runtime_error("resultOf names a call that has not run: " + json.dump());
        return earlier[index].isSuccess() ? earlier[index].value() : bridge::ChannelValue();
    }
    throw std::runtime_error("unknown value tag \"" + tag + "\"");
}

ordered_json EncodeOutcome(const bridge::MethodOutcome &outcome) {
    if (outcome.isNoHandler())
        return {{"kind", "noHandler"}};
    if (outcome.isNotImplemented())
        return {{"kind", "notImplemented"}};
    if (outcome.isSuccess())
        return {{"kind", "success"}, {"value", EncodeValue(outcome.value())}};
    // What none of the three tests above claimed is taken for an error, so a new kind of outcome
    // needs its own test before this.
    return {{"kind", "error"},
            {"code", outcome.errorCode()},
            {"message", outcome.errorMessage()},
            {"details", EncodeValue(outcome.errorDetails())}};
}
