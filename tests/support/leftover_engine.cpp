/*
 * Writes an Xray configuration with a fresh loopback port into a folder and runs the test xray.exe
 * on it.
 */
#include "support/leftover_engine.h"

#include "standins/engines/engine_documents.h"
#include "support/free_ports.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace leftover_engine {

std::unique_ptr<RunningProgram> start(const QString &folder) {
    using namespace engine_documents;
    const QString config = QDir(folder).filePath(QStringLiteral("xray_config.json"));
    writeFile(config,
              QByteArray::fromStdString(
                  xrayProxyDocument(freeLoopbackPort(), std::nullopt, freedomOutbound("proxy")).dump()));
    auto engine = std::make_unique<RunningProgram>(
        QStringLiteral("xray.exe"), QStringList{QStringLiteral("run"), QStringLiteral("-config"), config},
        folder);
    // GoogleTest's fatal assertions need a function returning void, so this one is non-fatal and
    // the caller gets the object even when the program did not start.
    EXPECT_TRUE(engine->started());
    return engine;
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    // A failed assertion leaves just this function; the caller carries on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

} // namespace leftover_engine
