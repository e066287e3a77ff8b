#pragma once

#include <QString>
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
