#pragma once

#include "core/common/app_error.h"
#include "core/common/json.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <initializer_list>
#include <optional>

// Table helpers shared by the record tests: start from a valid reply object and change one key.
namespace recordCases {

inline Json parse(const char *text) {
    return json::parse(QByteArray(text));
}

// One change to a base object: `key` set to `value`, or removed when `value` is none.
struct Edit {
    const char *key;
    std::optional<Json> value;
};

inline Json edited(Json base, const Edit &edit) {
    if (edit.value)
        base[edit.key] = *edit.value;
    else
        base.erase(edit.key);
    return base;
}

inline std::string describe(const Edit &edit) {
    return std::string(edit.key) + (edit.value ? " = " + edit.value->dump() : " removed");
}

// Each edit alone must turn the valid `base` into a TypeError; so must a non-object.
template <typename Record> void expectEachRejected(const Json &base, std::initializer_list<Edit> edits) {
    ASSERT_NO_THROW(Record::fromJson(base)) << base.dump();
    for (const Edit &edit : edits) {
        SCOPED_TRACE(describe(edit));
        EXPECT_THROW(Record::fromJson(edited(base, edit)), TypeError);
    }
    EXPECT_THROW(Record::fromJson(Json::array()), TypeError);
    EXPECT_THROW(Record::fromJson(Json("text")), TypeError);
}

// A valid `base` and the same with every listed optional key removed, or set to null, must read
// as the same record.
template <typename Record>
void expectAbsentEqualsNull(const Json &base, std::initializer_list<const char *> keys,
                            const Record &expected) {
    Json absent = base;
    Json nulls = base;
    for (const char *key : keys) {
        absent.erase(key);
        nulls[key] = nullptr;
    }
    EXPECT_EQ(Record::fromJson(absent), expected) << absent.dump();
    EXPECT_EQ(Record::fromJson(nulls), expected) << nulls.dump();
}

} // namespace recordCases
