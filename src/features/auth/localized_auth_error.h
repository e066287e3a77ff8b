#pragma once

#include <QString>

class ApiException;
class AppLocalizations;

// The text the sign-in pages show for a backend or transport failure: a known backend message
// in the user's language, else the message itself below status 500 (transport failures have
// status 0 and a message of their own), else the language's connection-failure text.
QString localizedAuthError(const ApiException &error, const AppLocalizations &texts);
