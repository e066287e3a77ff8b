#pragma once

#include "core/common/app_error.h"

// The failure of every backend call. statusCode is 0 when no HTTP answer came.
class ApiException : public AppError {
public:
    ApiException(int statusCode, const QString &message, bool isNetworkError = false)
        : AppError(message), statusCode(statusCode), isNetworkError(isNetworkError) {}

    int statusCode;
    bool isNetworkError;
};
