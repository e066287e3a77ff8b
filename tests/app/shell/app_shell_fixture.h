/*
 * Gives shell tests a known start by deleting the data folder and resetting the process-wide look,
 * before each test and again after it. A test that needs stored preferences must write them after
 * SetUp, which would delete them.
 */
#pragma once

#include "core/common/app_error.h"
#include "core/storage/token_storage.h"
#include "support/app/fake_host.h"
#include "support/daily_log.h"
#include "support/qstring_printer.h"
#include "support/wait_for.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/widgets/window_chrome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Every shell test starts from a machine without preferences, session or logs, and with the
// process-wide look back at its defaults.
class AppShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir(dataFolder()).removeRecursively();
        AppColors::setDark(true);
        AppColors::setAccent(AppAccent::ruby);
        AppFonts::setActive(AppFonts::inter);
        // The depth outlives a test, so what an earlier one left open is popped until it is 0.
        while (WindowChrome::suppressCaptionDepth() > 0)
            WindowChrome::popCaptionSuppression();
    }
    void TearDown() override { SetUp(); }

    // Follows APPDATA, which therefore decides what SetUp deletes.
    static QString dataFolder() { return qEnvironmentVariable("APPDATA") + QStringLiteral("/ZelmoVPN"); }
    static void writePreferences(const QByteArray &json) {
        QDir().mkpath(dataFolder());
        QFile file(dataFolder() + QStringLiteral("/prefs.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // A file that cannot be opened reads the same as an empty one.
    static QByteArray preferences() {
        QFile file(dataFolder() + QStringLiteral("/prefs.json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
