#pragma once

#include "core/common/app_error.h"

// An engine (either of them) could not be prepared. The home screen shows its own text for it;
// the message is there for diagnosis.
class SingboxDownloadException : public AppError {
public:
    using AppError::AppError;
};
