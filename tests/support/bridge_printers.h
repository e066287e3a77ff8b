/*
 * Prints bridge values, answers and outcomes for GoogleTest, which finds a PrintTo overload
 * through the namespace of its argument. An outcome hands over to its answer, an answer to its
 * value or error details, and lists and maps recurse into their items, so nested values print in
 * full.
 */
#pragma once

// Readable failure messages for the bridge's values in tests.

#include "bridge/channel_value.h"
#include "bridge/method_outcome.h"

#include <ostream>

namespace bridge {

inline void PrintTo(const ChannelValue &value, std::ostream *out) {
    switch (value.type()) {
    case ChannelValue::Type::None:
        *out << "none";
        return;
    case ChannelValue::Type::Boolean:
        *out << (value.asBoolean() ? "true" : "false");
        return;
    case ChannelValue::Type::Integer:
        *out << value.asInteger();
        return;
    // The suffix keeps a real apart from an integer of the same value: 2.0 prints as 2r, the
    // integer 2 as 2.
    case ChannelValue::Type::Real:
        *out << value.asReal() << 'r';
        return;
    case ChannelValue::Type::Text:
        *out << '"' << value.asText() << '"';
        return;
    case ChannelValue::Type::Bytes: {
        *out << "bytes[";
        const char *separator = "";
        // The cast makes a byte print as a number, not as a character: the bytes 1 and 16 give
        // bytes[1 16].
        for (const auto byte : value.asBytes()) {
            *out << separator << static_cast<int>(byte);
            separator = " ";
        }
        *out << ']';
        return;
    }
    case ChannelValue::Type::List: {
        *out << '[';
        // Empty until the first item is out, so an empty list prints as [] and no separator leads
        // or trails.
        const char *separator = "";
        for (const auto &item : value.asList()) {
            *out << separator;
            PrintTo(item, out);
            separator = ", ";
        }
        *out << ']';
        return;
    }
    case ChannelValue::Type::Map: {
        *out << '{';
        const char *separator = "";
        for (const auto &[key, item] : value.asMap()) {
            *out << separator << '"' << key << "\": ";
            PrintTo(item, out);
            separator = ", ";
        }
        *out << '}';
        return;
    }
    }
}

inline void PrintTo(const MethodAnswer &answer, std::ostream *out) {
    if (answer.isSuccess()) {
        *out << "success(";
        PrintTo(answer.value(), out);
        *out << ')';
    } else if (answer.isError()) {
        *out << "error(\"" << answer.errorCode() << "\", \"" << answer.errorMessage() << "\", ";
        PrintTo(answer.errorDetails(), out);
        *out << ')';
    } else {
        *out << "notImplemented";
    }
}

inline void PrintTo(const MethodOutcome &outcome, std::ostream *out) {
    // Keeps a channel nobody listens on apart from a handler that answered notImplemented.
    if (outcome.isNoHandler())
        *out << "noHandler";
    else
        PrintTo(outcome.answer(), out);
}

} // namespace bridge
