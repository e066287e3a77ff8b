// An app for the host's tests. It fills the host's view with a page of its own, reports the first
// frame on "zelmo/view", and then, when ZELMO_TEST_APP_REPORT names a file, calls a few of the
// host's channels and writes one line per call to that file: "<channel> <method> <outcome>".
// The host's news of its end goes there too, with how many of the engines' process-id files the
// host's clean-up has left so far: "zelmo/host_lifecycle ending pidFiles=<n>".
// ZELMO_TEST_APP_START_CODE makes its entry answer that code without starting.
#include "bridge/app_entry.h"
#include "bridge/host_lifecycle_channel.h"
#include "bridge/messenger.h"
#include "bridge/plugin_channels.h"
#include "bridge/screen_channel.h"
#include "bridge/view_channel.h"
#include "bridge/window_manager_channel.h"
#include "bridge/windows_channel.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <sstream>

namespace {

// Turns a value into the text of a report line. Bytes and lists give just their size, while maps
// recurse into their members: one with x 10 and y 20 becomes {x:10,y:20} if it yields x first.
std::string describe(const bridge::ChannelValue &value) {
    std::ostringstream out;
    switch (value.type()) {
    case bridge::ChannelValue::Type::None:
        out << "none";
        break;
    case bridge::ChannelValue::Type::Boolean:
        out << (value.asBoolean() ? "true" : "false");
        break;
    case bridge::ChannelValue::Type::Integer:
        out << value.asInteger();
        break;
    case bridge::ChannelValue::Type::Real:
        out << value.asReal();
        break;
    case bridge::ChannelValue::Type::Text:
        out << '"' << value.asText() << '"';
        break;
    case bridge::ChannelValue::Type::Bytes:
        out << "bytes[" << value.asBytes().size() << ']';
        break;
    case bridge::ChannelValue::Type::List:
        out << "list[" << value.asList().size() << ']';
        break;
    case bridge::ChannelValue::Type::Map: {
        out << '{';
        bool first = true;
        for (const auto &[key, member] : value.asMap()) {
            out << (first ? "" : ",") << key << ':' << describe(member);
            first = false;
        }
        out << '}';
        break;
    }
    }
    return out.str();
}

// An error gives its code alone, without message or details, so the line depends on nothing else
// the host says about it.
std::string describe(const bridge::MethodOutcome &outcome) {
    if (outcome.isNoHandler())
        return "no-handler";
    if (outcome.isSuccess())
        return "success " + describe(outcome.value());
    if (outcome.isError())
        return "error " + outcome.errorCode();
    return "not-implemented";
}

// Opens, appends and closes for each line, so earlier lines are kept and a line has been handed to
// the system when this returns. If the file cannot be opened, the line is dropped silently.
void report(const QString &path, const std::string &line) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QByteArray::fromStdString(line + "\n"));
}

// Sends the calls without waiting for one another's answers; each line is written when its own
// answer arrives, so their order in the file follows the answers. The unprotect call is the
// exception, as it needs the result of the protect call.
void callHost(bridge::Messenger *messenger, const QString &path) {
    // The path is captured by value because answers may come after callHost has returned. The
    // channel and method are kept as bare pointers, so they must point to storage that lasts, such
    // as constants.
    const auto call = [messenger, path](const char *channel, const char *method,
                                        bridge::ChannelValue argument,
                                        std::function<void(const bridge::MethodOutcome &)> then = {}) {
        messenger->invokeMethod(channel, bridge::MethodCall{method, std::move(argument)},
                                [path, channel, method, then](bridge::MethodOutcome outcome) {
                                    report(path,
                                           std::string(channel) + " " + method + " " + describe(outcome));
                                    if (then)
                                        then(outcome);
                                });
    };
    call(bridge::kWindowManagerChannel, bridge::kWindowGetPositionMethod, {});
    call(bridge::kWindowManagerChannel, bridge::kWindowGetSizeMethod, {});
    call(bridge::kWindowManagerChannel, bridge::kWindowIsMinimizedMethod, {});
    call(bridge::kScreenChannel, bridge::kScreenGetCursorScreenPointMethod, {});
    call(bridge::kWindowsChannel, bridge::kDpapiProtectMethod, "host test secret",
         [call](const bridge::MethodOutcome &outcome) {
             // Feeds the protected value straight back, so a round trip that returns the text ends
             // its line with success "host test secret". When protection fails there is no
             // unprotect line at all.
             if (outcome.isSuccess())
                 call(bridge::kWindowsChannel, bridge::kDpapiUnprotectMethod, outcome.value());
         });
}

QWidget *makePage() {
    auto *page = new QWidget;
    // A plain child widget does not paint its own background by default, so without this the
    // window colour set below would not show.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x1E, 0x3A, 0x8A));
    palette.setColor(QPalette::WindowText, Qt::white);
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("Host test app"), page);
    label->setObjectName(QStringLiteral("host-test-label"));
    // An accessible name takes the place of the label's text for accessibility clients, which read
    // "Greeting" here.
    label->setAccessibleName(QStringLiteral("Greeting"));
    label->setAccessibleDescription(QStringLiteral("The test app's page"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

} // namespace

// Checks the start record before using its fields, then puts the page into the view, registers the
// lifecycle handler and queues the first-frame message. It returns 0 before that message is sent;
// the rest runs from the event loop.
extern "C" int zelmo_app_main(const ZelmoAppStart *start) {
    if (!bridge::isUsableAppStart(start))
        return 2;
    if (start->viewKind != ZELMO_APP_VIEW_QT_WIDGET)
        return 3;
    // An unset variable, text that is no number and 0 all lead to a normal start; "7" returns 7
    // before the view is touched.
    bool numeric = false;
    const int startCode = qEnvironmentVariableIntValue("ZELMO_TEST_APP_START_CODE", &numeric);
    if (numeric && startCode != 0)
        return startCode;

    auto *view = static_cast<QWidget *>(start->view);
    QWidget *page = makePage();
    // The page was made without a parent; adding it to the layout makes the view its parent and
    // owner.
    view->layout()->addWidget(page);

    bridge::Messenger *messenger = start->messenger;
    const QString reportPath = qEnvironmentVariable("ZELMO_TEST_APP_REPORT");
    if (!reportPath.isEmpty())
        messenger->setMethodCallHandler(
            bridge::kHostLifecycleChannel,
            [reportPath](const bridge::MethodCall &call, bridge::PendingResult result) {
                // Counted when the news arrives, so the number shows how far the clean-up had come
                // at that moment.
                const QDir engines(QDir(qEnvironmentVariable("TEMP")).filePath(QStringLiteral("zelmovpn")));
                const qsizetype left = engines.entryList({QStringLiteral("*.pid")}, QDir::Files).size();
                report(reportPath, std::string(bridge::kHostLifecycleChannel) + " " + call.method +
                                       " pidFiles=" + std::to_string(left));
                // Answered after the line is written, so a host that waits for the answer before
                // ending does not cut the report short.
                result.success();
            });
    // Runs once the event loop turns. With the page as context object, the callback is dropped if
    // the page is destroyed first.
    QTimer::singleShot(0, page, [page, messenger, reportPath] {
        // Drawn once before the host shows anything.
        (void)page->grab();
        // Sent ahead of the reported calls, and its answer is ignored.
        messenger->invokeMethod(bridge::kViewChannel, bridge::MethodCall{bridge::kViewFirstFrameMethod, {}},
                                nullptr);
        if (!reportPath.isEmpty())
            callHost(messenger, reportPath);
    });
    return 0;
}
