/*
 * Checked reads of a channel value, and the type names used in the error texts. Each accessor
 * pairs the C++ type it wants with the matching Type, and one shared template returns a reference
 * into the stored variant or throws. Nothing is converted: an integer 1 read as a real throws.
 */
#include "bridge/channel_value.h"

namespace bridge {

namespace {

template <typename T> const T &read(const ChannelValue::Storage &storage, ChannelValue::Type wanted) {
    if (const T *value = std::get_if<T>(&storage))
        return *value;
    // The variant's index doubles as the Type, so both must list their alternatives in the same
    // order. An integer has index 2, so asReal() on it reports "real" expected and "integer" got.
    throw ChannelTypeError("Expected a channel value of type " + std::string(typeName(wanted)) + ", got " +
                           std::string(typeName(static_cast<ChannelValue::Type>(storage.index()))));
}

} // namespace

bool ChannelValue::asBoolean() const {
    return read<bool>(_storage, Type::Boolean);
}
std::int64_t ChannelValue::asInteger() const {
    return read<std::int64_t>(_storage, Type::Integer);
}
double ChannelValue::asReal() const {
    return read<double>(_storage, Type::Real);
}
const std::string &ChannelValue::asText() const {
    return read<std::string>(_storage, Type::Text);
}
const ByteList &ChannelValue::asBytes() const {
    return read<ByteList>(_storage, Type::Bytes);
}
const ValueList &ChannelValue::asList() const {
    return read<ValueList>(_storage, Type::List);
}
const ValueMap &ChannelValue::asMap() const {
    return read<ValueMap>(_storage, Type::Map);
}

std::string_view typeName(ChannelValue::Type type) {
    switch (type) {
    case ChannelValue::Type::None:
        return "none";
    case ChannelValue::Type::Boolean:
        return "boolean";
    case ChannelValue::Type::Integer:
        return "integer";
    case ChannelValue::Type::Real:
        return "real";
    case ChannelValue::Type::Text:
        return "text";
    case ChannelValue::Type::Bytes:
        return "byte list";
    case ChannelValue::Type::List:
        return "list";
    case ChannelValue::Type::Map:
        return "map";
    }
    // Reached only by a number outside the enumerators.
    return "unknown";
}

} // namespace bridge
