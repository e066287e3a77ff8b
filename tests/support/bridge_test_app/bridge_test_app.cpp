// On start it sends its arguments to the host on "bridge_test/host" (method "started") and
// reports the outcome of that call on "bridge_test/report" (method "answered"); it offers "bridge_test/app",
// whose method "echo" answers its argument and whose other methods are not implemented. A start record it
// cannot use gives 2.
#include "bridge/app_entry.h"
#include "bridge/messenger.h"

namespace {

constexpr char kHostChannel[] = "bridge_test/host";
constexpr char kReportChannel[] = "bridge_test/report";
constexpr char kAppChannel[] = "bridge_test/app";

bridge::ChannelValue describe(const bridge::MethodOutcome &outcome) {
    if (outcome.isNoHandler())
        return bridge::ValueMap{{"kind", "no handler"}};
    if (outcome.isSuccess())
        return bridge::ValueMap{{"kind", "success"}, {"value", outcome.value()}};
    if (outcome.isError())
        return bridge::ValueMap{{"kind", "error"}, {"code", outcome.errorCode()}};
    return bridge::ValueMap{{"kind", "not implemented"}};
}

} // namespace

extern "C" int zelmo_app_main(const ZelmoAppStart *start) {
    if (!bridge::isUsableAppStart(start))
        return 2;
    bridge::Messenger *messenger = start->messenger;

    bridge::ValueList arguments;
    for (int i = 0; i < start->argc; ++i)
        arguments.emplace_back(start->argv[i] ? start->argv[i] : "");

    messenger->setMethodCallHandler(kAppChannel,
                                    [](const bridge::MethodCall &call, bridge::PendingResult result) {
                                        if (call.method == "echo")
                                            result.success(call.argument);
                                        else
                                            result.notImplemented();
                                    });
    messenger->invokeMethod(kHostChannel, bridge::MethodCall{"started", std::move(arguments)},
                            [messenger](bridge::MethodOutcome outcome) {
                                messenger->invokeMethod(kReportChannel,
                                                        bridge::MethodCall{"answered", describe(outcome)},
                                                        nullptr);
                            });
    return 0;
}
