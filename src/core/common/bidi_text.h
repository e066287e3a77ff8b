#pragma once

#include <QString>

// Outside text (a country or server name from the backend, a city of a geolocation service, a
// notification, an address, a version) as the app shows it: it can neither reorder the words
// around it nor draw a line of its own where the app shows one.
namespace BidiText {

// One line: every line break (LF, CR, U+0085, U+2028, U+2029) and every other C0 or C1 control
// becomes a space (a run of them one space), the explicit direction controls (embeddings,
// overrides and isolates, U+202A to U+202E and U+2066 to U+2069) are removed, and what is left is
// wrapped in a first-strong isolate (U+2068 … U+2069): it takes its direction from its own first
// strong letter. Marks and joiners stay. A text that is empty once cleaned stays empty.
QString isolated(const QString &outside);

// The same line without the isolate around it: for what is read rather than drawn (an accessible
// name), where no sentence around it is reordered.
QString oneLine(const QString &outside);

// Several paragraphs (a notification's body, an update's notes, a message of the backend): each
// line break (CR LF counts as one) becomes "\n", and each paragraph is cleaned and isolated on its
// own as above, so every paragraph takes its own direction. Empty paragraphs stay empty.
QString paragraphs(const QString &outside);

} // namespace BidiText
