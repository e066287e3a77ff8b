#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <utility>
#include <vector>

class LocalService;

// For as long as it lives, this process (and every child it starts) has home, data and temporary
// folders of its own, and after pointAt every outside address of the client leads to the local
// service. The variables come back as they were, and what the process remembered about its
// folders is forgotten both ways, so one benchmark's rig never sees another's.
class BenchEnvironment {
public:
    BenchEnvironment();
    ~BenchEnvironment();
    BenchEnvironment(const BenchEnvironment &) = delete;
    BenchEnvironment &operator=(const BenchEnvironment &) = delete;

    void pointAt(const LocalService &service);
    // One variable for the rest of this environment's life.
    void set(const char *name, const QByteArray &value);

    QString root() const { return _root.path(); }
    // The folder the variable names ("TEMP", "APPDATA", ...).
    static QString folder(const char *variable);

private:
    QTemporaryDir _root;
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> _saved;
};

// The median of the values (the mean of the middle two for an even count); 0 for none.
double median(std::vector<double> values);
