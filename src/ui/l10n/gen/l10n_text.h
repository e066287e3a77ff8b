#pragma once

// One user-visible text in both languages, as it stands at its point of use. Screens keep their
// pairs in tables of their own (one header per screen) and pick with AppLocalizations::pick.
struct L10nText {
    const char16_t *en;
    const char16_t *fa;
};
