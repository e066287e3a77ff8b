/*
 * Checks the JSON helpers in both directions: writing in pretty, compact and piecewise form, and
 * reading through parse and the typed accessors. Writer tests compare exact text, so key order,
 * indentation and escaping are part of the contract. Reader tests separate a value that is absent
 * from one of the wrong type, and hold parse to the same depth limit that withinDepth reports.
 */
#include "core/common/app_error.h"
#include "core/common/json.h"

#include <gtest/gtest.h>

TEST(Json, PrettyFormKeepsOrderAndWritesEmptyContainersInline) {
    Json doc;
    // Added before "alpha" on purpose: sorted keys would swap the two and fail the comparison.
    doc["zeta"] = 1;
    doc["alpha"] = Json::object();
    doc["list"] = Json::array();
    doc["nested"] = {{"b", true}, {"a", "x"}};
    EXPECT_EQ(json::pretty(doc), QStringLiteral("{\n"
                                                "  \"zeta\": 1,\n"
                                                "  \"alpha\": {},\n"
                                                "  \"list\": [],\n"
                                                "  \"nested\": {\n"
                                                "    \"b\": true,\n"
                                                "    \"a\": \"x\"\n"
                                                "  }\n"
                                                "}"));
    EXPECT_EQ(json::compact(doc),
              QStringLiteral("{\"zeta\":1,\"alpha\":{},\"list\":[],\"nested\":{\"b\":true,\"a\":\"x\"}}"));
}

TEST(Json, AppendedPiecesReadAsTheirPlaceInAPrettyDocument) {
    // Each value placed two levels deep, once whole and once appended as a piece.
    const QList<Json> values = {
        Json(7),
        Json::object(),
        Json::array(),
        Json{{"b", true}, {"list", Json::array({1, Json{{"c", "x\ny"}}})}},
        Json("line\nbreak \"quoted\""),
    };
    for (const Json &value : values) {
        SCOPED_TRACE(value.dump());
        Json doc;
        doc["outer"] = Json{{"inner", value}};
        std::string text = "{\n  \"outer\": {\n    \"inner\": ";
        // The 2 is the nesting level of the value. At two spaces a level, its members are indented
        // by six spaces and its closing bracket by four, while its first line continues after the
        // key already in the text.
        json::appendPretty(text, value, 2);
        text += "\n  }\n}";
        EXPECT_EQ(QString::fromStdString(text), json::pretty(doc));
    }
}

TEST(Json, HostileTextStaysInsideItsString) {
    // Unescaped, the quote would end the string early and the tail would read as a second member
    // "x". The control character, the newline and the non-Latin letter must survive the round trip
    // as well.
    const QString nasty = QStringLiteral("a\"b\\c\n\x01}],\"x\":{\u062F");
    Json doc{{"v", json::toStd(nasty)}};
    const Json back = json::parse(json::compact(doc));
    EXPECT_EQ(back.size(), 1u);
    EXPECT_EQ(json::requireString(back, "v"), nasty);
}

TEST(Json, TypedReadsFailWithTypeError) {
    const Json doc = json::parse(QByteArray(R"({"s":"x","n":3,"b":true,"z":null})"));
    EXPECT_EQ(json::requireString(doc, "s"), QStringLiteral("x"));
    EXPECT_EQ(json::optionalInt(doc, "n"), 3);
    EXPECT_EQ(json::optionalBool(doc, "b"), true);
    // An optional read gives empty for null as well as for a missing key; a present value of
    // another type throws, as below.
    EXPECT_FALSE(json::optionalString(doc, "z").has_value());
    EXPECT_FALSE(json::optionalString(doc, "missing").has_value());
    EXPECT_THROW(json::requireString(doc, "n"), TypeError);
    EXPECT_THROW(json::requireString(doc, "missing"), TypeError);
    EXPECT_THROW(json::optionalBool(doc, "s"), TypeError);
    // A boolean is not accepted as the number 1.
    EXPECT_THROW(json::optionalInt(doc, "b"), TypeError);
    EXPECT_THROW(json::parse(QByteArray("{\"a\":")), AppError);
}

namespace {

// For example, nested(2, "[", "]") gives "[[]]".
QByteArray nested(int depth, const QByteArray &open, const QByteArray &close) {
    return open.repeated(depth) + close.repeated(depth);
}

} // namespace

// Writing out or copying a value goes one level deeper per level: a document far deeper than any
// real one is refused before it exists.
TEST(Json, DocumentsNestedTooDeeplyAreRefused) {
    const QByteArray tooDeep[] = {
        nested(100000, "[", "]"),
        nested(100000, R"({"a":)", "}"),
        nested(json::kMaxDepth + 1, "[", "]"),
        "{\"ok\":" + nested(json::kMaxDepth, "[", "]") + "}",
    };
    for (const QByteArray &text : tooDeep) {
        SCOPED_TRACE(text.size());
        EXPECT_THROW(json::parse(text), AppError);
        // Checked separately because parse also throws AppError for malformed text, so the throw
        // alone does not prove that depth was the reason.
        EXPECT_FALSE(json::withinDepth(text));
    }

    // At the limit, and brackets inside strings, are fine.
    EXPECT_EQ(json::parse(nested(json::kMaxDepth, "[", "]")).size(), 1u);
    // The second string holds an escaped quote before its braces: a scan that took it for the end
    // of the string would count them as nesting.
    const QByteArray inStrings = "[\"" + QByteArray(300000, '[') + "\", \"\\\"{{{\"]";
    EXPECT_TRUE(json::withinDepth(inStrings));
    EXPECT_EQ(json::parse(inStrings).size(), 2u);
}
