#pragma once

#include "core/common/app_error.h"
#include "core/common/bidi_text.h"

// The failure of every backend call. statusCode is 0 when no HTTP answer came.
class ApiException : public AppError {
public:
    ApiException(int statusCode, const QString &message, bool isNetworkError = false)
        : AppError(message), statusCode(statusCode), isNetworkError(isNetworkError) {}

    // The message as a screen shows it: the backend's words cleaned and isolated paragraph by
    // paragraph; a transport failure's text is the app's own and stays as it is.
    QString shownMessage() const { return isNetworkError ? message() : BidiText::paragraphs(message()); }

    int statusCode;
    bool isNetworkError;
};
