#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The installers the client's update download fetches, by file name, served under
// "/installers/<name>" (see installer_routes.h).
class InstallerDownloads {
public:
    static constexpr qint64 kPieceBytes = 64 * 1024;

    enum class Delivery {
        whole,    // the bytes with their length
        declared, // announces `declaredBytes`, then sends zeros up to that length piece by piece
        endless,  // no length announced; zeros without end
    };

    struct Installer {
        Delivery delivery = Delivery::whole;
        QByteArray bytes;
        qint64 declaredBytes = 0;
    };

    void publish(const QString &name, QByteArray bytes);
    void publishDeclaring(const QString &name, qint64 declaredBytes);
    void publishEndless(const QString &name);
    void clear() { _installers.clear(); }

    const Installer *installer(const QString &name) const;

    // "/installers/<name>".
    static QString path(const QString &name);
    // Lower-case hexadecimal SHA-256, as a version record carries it.
    static QString sha256(const QByteArray &bytes);

private:
    QHash<QString, Installer> _installers;
};
