#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// A failure whose message is meant for the user (or the log) as it stands.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}

    const QString &message() const noexcept { return _message; }

private:
    QString _message;
};

// A JSON value that exists but has the wrong type.
class TypeError : public AppError {
public:
    using AppError::AppError;
};

// The text of a caught failure, for a log line or a message: an AppError's message as it stands,
// another exception's what(), "Unknown error" for anything else.
QString errorMessage(const std::exception_ptr &error);
