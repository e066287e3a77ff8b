#pragma once

#include <QString>

// Outside text (a country or server name from the backend, an address, a version) placed inside
// one of the app's own sentences.
namespace BidiText {

// The text with its explicit direction controls removed (embeddings, overrides and isolates,
// U+202A to U+202E and U+2066 to U+2069), wrapped in a first-strong isolate (U+2068 … U+2069): it
// takes its direction from its own first strong letter, and neither its letters nor a control in
// it can reorder the words of the sentence around it. Other characters stay as they are.
QString isolated(const QString &outside);

} // namespace BidiText
