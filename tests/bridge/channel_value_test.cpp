/*
 * Pins down how a ChannelValue keeps the type it was built from: which constructor argument leads
 * to which type, which accessor accepts it and what counts as equal. The helpers readsAs and holds
 * turn throwing accessors and is-predicates into plain booleans, so the first test can try its
 * values against the whole list in kAllTypes. The other tests look at stored content, the text of
 * the type error, equality across types and the independence of copies.
 */
#include "bridge/channel_value.h"
#include "support/bridge_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using bridge::ByteList;
using bridge::ChannelTypeError;
using bridge::ChannelValue;
using bridge::ValueList;
using bridge::ValueMap;
using Type = ChannelValue::Type;

namespace {

// Reads the value through the accessor of the given type; true when that accessor accepted it.
bool readsAs(const ChannelValue &value, Type type) {
    // Just ChannelTypeError becomes false. Another exception leaves the helper and fails the test,
    // so a wrong exception type is not mistaken for a refusal.
    try {
        switch (type) {
        // None is asked through its predicate instead of an accessor, so for this type readsAs and
        // holds give the same result.
        case Type::None:
            return value.isNone();
        case Type::Boolean:
            (void)value.asBoolean();
            break;
        case Type::Integer:
            (void)value.asInteger();
            break;
        case Type::Real:
            (void)value.asReal();
            break;
        case Type::Text:
            (void)value.asText();
            break;
        case Type::Bytes:
            (void)value.asBytes();
            break;
        case Type::List:
            (void)value.asList();
            break;
        case Type::Map:
            (void)value.asMap();
            break;
        }
        return true;
    } catch (const ChannelTypeError &) {
        return false;
    }
}

// Asks the is-predicate that belongs to the given type. Without a default label, a compiler that
// warns about unhandled enumerators can point here when a type is added.
bool holds(const ChannelValue &value, Type type) {
    switch (type) {
    case Type::None:
        return value.isNone();
    case Type::Boolean:
        return value.isBoolean();
    case Type::Integer:
        return value.isInteger();
    case Type::Real:
        return value.isReal();
    case Type::Text:
        return value.isText();
    case Type::Bytes:
        return value.isBytes();
    case Type::List:
        return value.isList();
    case Type::Map:
        return value.isMap();
    }
    return false;
}

// The cross-check in the first test is as complete as this list: a type missing here is not tried
// as the wrong type for other values.
constexpr Type kAllTypes[] = {Type::None, Type::Boolean, Type::Integer, Type::Real,
                              Type::Text, Type::Bytes,   Type::List,    Type::Map};

} // namespace

TEST(ChannelValue, EachValueHoldsExactlyTheTypeItWasMadeFrom) {
    // The C++ type of the argument decides, not its value: 0, 0.0, false and "" are all empty or
    // zero, yet give Integer, Real, Boolean and Text.
    const struct {
        ChannelValue value;
        Type type;
    } cases[] = {
        {ChannelValue(), Type::None},
        {ChannelValue(nullptr), Type::None},
        {ChannelValue(false), Type::Boolean},
        {ChannelValue(0), Type::Integer},
        {ChannelValue(std::uint32_t{4000000000u}), Type::Integer},
        {ChannelValue(std::int64_t{-5}), Type::Integer},
        {ChannelValue(0.0), Type::Real},
        {ChannelValue(1.5f), Type::Real},
        {ChannelValue(""), Type::Text},
        {ChannelValue(std::string("x")), Type::Text},
        {ChannelValue(std::string_view("x")), Type::Text},
        {ChannelValue(ByteList{}), Type::Bytes},
        {ChannelValue(ValueList{}), Type::List},
        {ChannelValue(ValueMap{}), Type::Map},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(bridge::typeName(c.type)));
        EXPECT_EQ(c.value.type(), c.type);
        // One of the eight types must be accepted and the other seven refused. An Integer, for
        // instance, may not be read through asReal, so no numeric conversion takes place.
        for (const Type other : kAllTypes) {
            SCOPED_TRACE("read as " + std::string(bridge::typeName(other)));
            EXPECT_EQ(holds(c.value, other), other == c.type);
            EXPECT_EQ(readsAs(c.value, other), other == c.type);
        }
    }
}

TEST(ChannelValue, AccessorsGiveBackWhatWasStored) {
    EXPECT_TRUE(ChannelValue(true).asBoolean());
    // max() needs 63 significant bits and a double has 53, so a detour through floating point
    // would change the number.
    EXPECT_EQ(ChannelValue(std::numeric_limits<std::int64_t>::max()).asInteger(),
              std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(ChannelValue(std::numeric_limits<std::int64_t>::min()).asInteger(),
              std::numeric_limits<std::int64_t>::min());
    // 4000000000 is above the signed 32-bit maximum of 2147483647; squeezed through a 32-bit int
    // it would come back as -294967296.
    EXPECT_EQ(ChannelValue(std::uint32_t{4000000000u}).asInteger(), 4000000000);
    EXPECT_DOUBLE_EQ(ChannelValue(-2.25).asReal(), -2.25);
    EXPECT_EQ(ChannelValue("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85").asText(), "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85");
    // The explicit length 3 keeps the embedded NUL. Built from the literal alone, the string would
    // end after "a" and have size 1.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(ChannelValue(withNul).asText().size(), 3u);
    EXPECT_EQ(ChannelValue(ByteList{0, 255, 7}).asBytes(), (ByteList{0, 255, 7}));

    // The empty braces under "none" become a default-made ChannelValue, so the key exists and
    // holds None.
    const ChannelValue nested(ValueMap{{"list", ValueList{1, "two", ByteList{3}}}, {"none", {}}});
    ASSERT_TRUE(nested.isMap());
    const ValueList &list = nested.asMap().at("list").asList();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].asText(), "two");
    EXPECT_EQ(list[2].asBytes(), ByteList{3});
    EXPECT_TRUE(nested.asMap().at("none").isNone());
}

TEST(ChannelValue, ReadingTheWrongTypeNamesBothTypes) {
    try {
        (void)ChannelValue(ByteList{1}).asText();
        // Without this line a read that throws nothing would let the test pass.
        FAIL() << "no error";
    } catch (const ChannelTypeError &error) {
        // The requested type comes first in the text, the stored one second.
        EXPECT_STREQ(error.what(), "Expected a channel value of type text, got byte list");
    }
}

TEST(ChannelValue, EqualityComparesTypeAndContent) {
    // Equal numbers of different types differ: 1 is neither 1.0 nor true, and a byte list is not a
    // value list. Order counts in lists but not in maps, and a key that holds None still counts,
    // so {a: 1} differs from {a: 1, b: None}.
    const struct {
        ChannelValue a;
        ChannelValue b;
        bool equal;
    } cases[] = {
        {ChannelValue(), ChannelValue(nullptr), true},
        {ChannelValue(), ChannelValue(false), false},
        {ChannelValue(1), ChannelValue(1.0), false},
        {ChannelValue(1), ChannelValue(true), false},
        {ChannelValue(0), ChannelValue(), false},
        {ChannelValue(7), ChannelValue(std::int64_t{7}), true},
        {ChannelValue(""), ChannelValue(), false},
        {ChannelValue("a"), ChannelValue("A"), false},
        {ChannelValue(ByteList{1, 2}), ChannelValue(ValueList{1, 2}), false},
        {ChannelValue(ByteList{1, 2}), ChannelValue(ByteList{1, 2}), true},
        {ChannelValue(ByteList{1, 2}), ChannelValue(ByteList{2, 1}), false},
        {ChannelValue(ValueList{1, ValueList{"x"}}), ChannelValue(ValueList{1, ValueList{"x"}}), true},
        {ChannelValue(ValueList{1, ValueList{"x"}}), ChannelValue(ValueList{1, ValueList{"y"}}), false},
        {ChannelValue(ValueMap{{"a", 1}, {"b", 2}}), ChannelValue(ValueMap{{"b", 2}, {"a", 1}}), true},
        {ChannelValue(ValueMap{{"a", 1}}), ChannelValue(ValueMap{{"a", 1.0}}), false},
        {ChannelValue(ValueMap{{"a", 1}}), ChannelValue(ValueMap{{"a", 1}, {"b", {}}}), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.a) + " vs " + ::testing::PrintToString(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
        // The swapped operands and != are checked too, since an operator could treat its two sides
        // differently or != could drift from ==.
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

TEST(ChannelValue, NotANumberEqualsNothing) {
    const ChannelValue nan(std::nan(""));
    // Reals follow the floating-point rule that NaN differs from itself. A shortcut answering true
    // for the same object would break this.
    EXPECT_FALSE(nan == nan);
}

TEST(ChannelValue, CopiesAreIndependent) {
    ChannelValue original(ValueList{"a", ByteList{1}});
    // Copied before original is overwritten: if both shared one storage, the assignment below
    // would show in copy.
    const ChannelValue copy = original;
    original = ChannelValue(5);
    EXPECT_EQ(copy, ChannelValue(ValueList{"a", ByteList{1}}));
    EXPECT_EQ(original.asInteger(), 5);
}
