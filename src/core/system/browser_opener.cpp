#include "core/system/browser_opener.h"

#include "core/system/process_runner.h"
#include "core/system/system_programs.h"

namespace {

BrowserOpener::Opener &installedOpener() {
    static BrowserOpener::Opener opener;
    return opener;
}

} // namespace

void BrowserOpener::install(Opener opener) {
    installedOpener() = std::move(opener);
}

QCoro::Task<bool> BrowserOpener::open(QString url) {
    // A copy for the length of the call: an opener replaced while this one runs must stay alive,
    // since a coroutine lambda's captures live in the function object.
    const Opener opener =
        installedOpener() ? installedOpener() : Opener(&BrowserOpener::_openWithDesktopProgram);
    co_return co_await opener(std::move(url));
}

QCoro::Task<bool> BrowserOpener::_openWithDesktopProgram(QString url) {
#ifdef Q_OS_WIN
    Q_UNUSED(url);
    co_return false;
#else
    const QString program = SystemPrograms::path(QStringLiteral("xdg-open"));
    const QStringList arguments = {url};
    try {
        const ProcessResult result = co_await ProcessRunner::run(program, arguments);
        co_return !result.crashed && result.exitCode == 0;
    } catch (const ProcessError &) {
        co_return false;
    }
#endif
}
