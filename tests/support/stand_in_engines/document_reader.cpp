/*
 * Reads typed values out of a parsed JSON document and reports each problem as a DocumentError
 * whose text starts with the place given by the caller. Lookups go through member(), so an absent
 * key and a null value count as the same thing throughout. The optional readers return nothing in
 * that case, the required ones throw, and a value of the wrong type throws in both.
 */
#include "document_reader.h"

#include <QStringList>

namespace document_reader {

Json parse(const QByteArray &text) {
    try {
        return Json::parse(text.toStdString());
    } catch (const Json::parse_error &e) {
        throw DocumentError(QStringLiteral("invalid JSON: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The pointer refers into the given object and stays valid only while that object lives unchanged.
// A value that is not an object has no members, so callers see the key as missing.
const Json *member(const Json &object, const char *name) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Returns a reference into the document rather than a copy, so the document must outlive its use.
const Json &requireObject(const Json &object, const char *name, const QString &where) {
    const Json *value = member(object, name);
    if (!value)
        throw DocumentError(QStringLiteral("%1: missing \"%2\"").arg(where, QLatin1String(name)));
    if (!value->is_object())
        throw DocumentError(QStringLiteral("%1: \"%2\" must be an object").arg(where, QLatin1String(name)));
    return *value;
}

const Json &requireArray(const Json &object, const char *name, const QString &where) {
    const Json *value = member(object, name);
    if (!value)
        throw DocumentError(QStringLiteral("%1: missing \"%2\"").arg(where, QLatin1String(name)));
    if (!value->is_array())
        throw DocumentError(QStringLiteral("%1: \"%2\" must be an array").arg(where, QLatin1String(name)));
    return *value;
}

std::optional<QString> optionalString(const Json &object, const char *name, const QString &where) {
    const Json *value = member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw DocumentError(QStringLiteral("%1: \"%2\" must be a string").arg(where, QLatin1String(name)));
    return QString::fromStdString(value->get<std::string>());
}

QString requireString(const Json &object, const char *name, const QString &where) {
    const std::optional<QString> value = optionalString(object, name, where);
    // An empty string is refused with the same message as a missing key.
    if (!value || value->isEmpty())
        throw DocumentError(QStringLiteral("%1: missing \"%2\"").arg(where, QLatin1String(name)));
    return *value;
}

std::optional<bool> optionalBool(const Json &object, const char *name, const QString &where) {
    const Json *value = member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw DocumentError(
            QStringLiteral("%1: \"%2\" must be true or false").arg(where, QLatin1String(name)));
    return value->get<bool>();
}

quint16 requirePort(const Json &object, const char *name, const QString &where) {
    const Json *value = member(object, name);
    if (!value)
        throw DocumentError(QStringLiteral("%1: missing \"%2\"").arg(where, QLatin1String(name)));
    // Stays -1 for any other type, including a fraction such as 443.0, so that the range check
    // below rejects it.
    qint64 port = -1;
    if (value->is_number_integer()) {
        port = value->get<qint64>();
    } else if (value->is_string()) {
        // A port written as text is accepted too: "443" gives 443, while "443a" fails to convert
        // and is refused.
        bool ok = false;
        port = QString::fromStdString(value->get<std::string>()).toLongLong(&ok);
        if (!ok)
            port = -1;
    }
    // The range is checked before narrowing to 16 bits; otherwise 65537 would wrap round to 1.
    if (port < 1 || port > 65535)
        throw DocumentError(
            QStringLiteral("%1: invalid port %2").arg(where, QString::fromStdString(value->dump())));
    return quint16(port);
}

QStringList stringList(const Json &object, const char *name, const QString &where) {
    const Json *value = member(object, name);
    QStringList list;
    if (!value)
        return list;
    // A single string stands for a list of one: "a" gives the same result as ["a"].
    if (value->is_string()) {
        list.append(QString::fromStdString(value->get<std::string>()));
        return list;
    }
    if (!value->is_array())
        throw DocumentError(
            QStringLiteral("%1: \"%2\" must be a list of strings").arg(where, QLatin1String(name)));
    for (const Json &item : *value) {
        // One item of another type fails the whole list, so no entry is dropped silently.
        if (!item.is_string())
            throw DocumentError(
                QStringLiteral("%1: \"%2\" must be a list of strings").arg(where, QLatin1String(name)));
        list.append(QString::fromStdString(item.get<std::string>()));
    }
    return list;
}

QHostAddress requireLoopbackListen(const Json &object, const char *name, const QString &where) {
    const std::optional<QString> text = optionalString(object, name, where);
    QHostAddress address;
    // A missing address is an error rather than a default, and a host name fails as well, since
    // setAddress takes IP literals only.
    if (!text || !address.setAddress(*text))
        throw DocumentError(
            QStringLiteral("%1: \"%2\" must be an IP address (the stand-in engine does not listen on "
                           "every interface)")
                .arg(where, QLatin1String(name)));
    if (!address.isLoopback())
        throw DocumentError(
            QStringLiteral("%1: the stand-in engine listens on loopback only, not on %2").arg(where, *text));
    return address;
}

} // namespace document_reader
