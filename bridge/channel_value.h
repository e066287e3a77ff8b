#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace bridge {

class ChannelValue;

using ByteList = std::vector<std::uint8_t>;
using ValueList = std::vector<ChannelValue>;
// Keys are texts; the map keeps them sorted, so two maps with the same entries are equal
// whatever order they were filled in.
using ValueMap = std::map<std::string, ChannelValue>;

// Thrown when a value is read as a type it does not hold.
class ChannelTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every integer type that fits into 64 signed bits. Unsigned 64-bit values could wrap, and
// characters are rarely meant as numbers, so both are left out.
template <typename T>
concept ChannelInteger =
    std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> && !std::same_as<T, char8_t> &&
    !std::same_as<T, char16_t> && !std::same_as<T, char32_t> && !std::same_as<T, wchar_t> &&
    (std::signed_integral<T> || sizeof(T) < sizeof(std::int64_t));

// One value carried by a method channel: the argument of a call, a success value or the
// details of an error. Texts are UTF-8; nothing checks that they are well formed, the two
// sides agree on it. Integers and reals are different types: 1 and 1.0 are not equal.
class ChannelValue {
public:
    enum class Type { None, Boolean, Integer, Real, Text, Bytes, List, Map };

    using Storage =
        std::variant<std::monostate, bool, std::int64_t, double, std::string, ByteList, ValueList, ValueMap>;

    ChannelValue() = default;
    ChannelValue(std::nullptr_t) {}
    ChannelValue(bool value) : _storage(value) {}
    template <ChannelInteger T> ChannelValue(T value) : _storage(static_cast<std::int64_t>(value)) {}
    ChannelValue(double value) : _storage(value) {}
    ChannelValue(std::string value) : _storage(std::move(value)) {}
    ChannelValue(std::string_view value) : _storage(std::string(value)) {}
    ChannelValue(const char *value) : _storage(std::string(value)) {}
    ChannelValue(ByteList value) : _storage(std::move(value)) {}
    ChannelValue(ValueList value) : _storage(std::move(value)) {}
    ChannelValue(ValueMap value) : _storage(std::move(value)) {}
    // Any other pointer would silently become a boolean.
    ChannelValue(const void *) = delete;

    Type type() const { return static_cast<Type>(_storage.index()); }

    bool isNone() const { return type() == Type::None; }
    bool isBoolean() const { return type() == Type::Boolean; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isReal() const { return type() == Type::Real; }
    bool isText() const { return type() == Type::Text; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    // Each fails with ChannelTypeError when the value holds another type.
    bool asBoolean() const;
    std::int64_t asInteger() const;
    double asReal() const;
    const std::string &asText() const;
    const ByteList &asBytes() const;
    const ValueList &asList() const;
    const ValueMap &asMap() const;

    const Storage &storage() const { return _storage; }

    // A real that is not a number equals nothing, itself included.
    friend bool operator==(const ChannelValue &, const ChannelValue &) = default;

private:
    Storage _storage;
};

// "none", "boolean", "integer", "real", "text", "byte list", "list", "map".
std::string_view typeName(ChannelValue::Type type);

} // namespace bridge
