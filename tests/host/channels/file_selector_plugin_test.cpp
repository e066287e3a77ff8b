// The file dialog's filters from the app's accepted type groups.
#include "host_channel_call.h"

#include "host/linux/file_selector_plugin.h"

#include "bridge/file_selector_channel.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <QWidget>

using bridge::ChannelValue;
using bridge::ValueList;
using bridge::ValueMap;

namespace {

// Builds the argument in the shape the plugin expects, so the cases below spell out only the
// groups.
ChannelValue groups(ValueList list) {
    return ValueMap{{"acceptedTypeGroups", std::move(list)}};
}
ChannelValue group(const char *label, ValueList extensions) {
    return ValueMap{{"label", label}, {"extensions", std::move(extensions)}};
}

TEST(FileSelectorPlugin, GroupsBecomeNameFilters) {
    EXPECT_EQ(FileSelectorPlugin::nameFilters(groups({group("Applications", {"exe"})})),
              QStringList{"Applications (*.exe)"});
    // Several extensions share one filter, separated by spaces. A group without extensions accepts
    // every file and becomes "*".
    EXPECT_EQ(FileSelectorPlugin::nameFilters(groups({group("Programs", {"exe", "com"}), group("Any", {})})),
              (QStringList{"Programs (*.exe *.com)", "Any (*)"}));
    // An empty list of groups is valid and gives an empty filter list, unlike a malformed
    // argument, which gives no value at all.
    EXPECT_EQ(FileSelectorPlugin::nameFilters(groups({})), QStringList{}) << "every file";
}

TEST(FileSelectorPlugin, ArgumentsOfTheWrongShapeAreRefused) {
    // From top to bottom: no argument, no groups key, a group that is not a map, a group without
    // extensions, a number as extension, and extensions holding pattern characters, a space or
    // nothing. Such text would otherwise change the meaning of the filter it is put into.
    const ChannelValue cases[] = {
        ChannelValue(),
        ValueMap{},
        groups({ChannelValue("exe")}),
        groups({ValueMap{{"label", "x"}}}),
        groups({group("x", {1})}),
        groups({group("x", {"exe;*"})}),
        groups({group("x", {"e xe"})}),
        groups({group("x", {""})}),
    };
    FileSelectorPlugin plugin(nullptr);
    for (const ChannelValue &argument : cases) {
        EXPECT_FALSE(FileSelectorPlugin::nameFilters(argument).has_value());
        // The handler must turn the same failure into an error answer, and callHandler requires
        // that answer before the call returns.
        const bridge::MethodOutcome outcome = callHandler(
            [&plugin](const bridge::MethodCall &c, const bridge::PendingResult &r) { plugin.handle(c, r); },
            bridge::kFileSelectorOpenFileMethod, argument);
        ASSERT_TRUE(outcome.isError());
        EXPECT_EQ(outcome.errorCode(), bridge::kFileSelectorInvalidArgumentErrorCode);
    }
}

TEST(FileSelectorPlugin, ACancelledDialogAnswersNoneAndAnOtherMethodIsNotImplemented) {
    QWidget window;
    FileSelectorPlugin plugin(&window);
    std::optional<bridge::MethodAnswer> answer;
    {
        // This object ends with the block, before the dialog closes. The later answer therefore
        // shows that the plugin keeps its own hold on the pending result.
        bridge::PendingResult result([&answer](bridge::MethodAnswer a) { answer = std::move(a); });
        plugin.handle(
            bridge::MethodCall{bridge::kFileSelectorOpenFileMethod, groups({group("Applications", {"exe"})})},
            result);
    }
    EXPECT_FALSE(answer.has_value()) << "answered when the dialog closes";
    auto *dialog = window.findChild<QFileDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Applications (*.exe)"});
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // Cancelling is a success with no value, not an error, and the answer arrives within this
    // call.
    dialog->reject();
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isSuccess() && answer->value().isNone());

    // Method names are matched with their exact case.
    FileSelectorPlugin plain(nullptr);
    EXPECT_TRUE(callHandler([&plain](const bridge::MethodCall &c,
                                     const bridge::PendingResult &r) { plain.handle(c, r); },
                            "openfile")
                    .isNotImplemented());
}

} // namespace
