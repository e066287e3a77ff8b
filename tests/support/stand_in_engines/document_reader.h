#pragma once

#include <QHostAddress>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

// Small typed reads of an engine document; every failure is a DocumentError whose text says which
// member is wrong.
class DocumentError : public std::runtime_error {
public:
    explicit DocumentError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

namespace document_reader {

using Json = nlohmann::json;

// Parses the text; a parse error becomes a DocumentError.
Json parse(const QByteArray &text);

const Json *member(const Json &object, const char *name);
const Json &requireObject(const Json &object, const char *name, const QString &where);
const Json &requireArray(const Json &object, const char *name, const QString &where);
std::optional<QString> optionalString(const Json &object, const char *name, const QString &where);
QString requireString(const Json &object, const char *name, const QString &where);
std::optional<bool> optionalBool(const Json &object, const char *name, const QString &where);
// A port: an integer (or a decimal text) from 1 to 65535.
quint16 requirePort(const Json &object, const char *name, const QString &where);
// A list of texts given as an array or as a single text; empty when absent.
QStringList stringList(const Json &object, const char *name, const QString &where);
// A listening address; the stand-ins listen on loopback only.
QHostAddress requireLoopbackListen(const Json &object, const char *name, const QString &where);

} // namespace document_reader
