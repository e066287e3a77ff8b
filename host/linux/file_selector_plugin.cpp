/*
 * Turns an open-file call into a Qt file dialog and answers it later. nameFilters checks the whole
 * argument first, so a wrong shape gets its error before a dialog exists. handle then returns with
 * the dialog open, and the dialog's signals give the answer through their own copies of result.
 */
#include "host/linux/file_selector_plugin.h"

#include "host/common/channel_arguments.h"

#include "bridge/file_selector_channel.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace {

// An extension that cannot change the filter's syntax.
bool isPlainExtension(const QString &extension) {
    // Spaces and semicolons separate patterns, parentheses enclose them, and the other excluded
    // characters are wildcards or path separators. "tar.gz" passes, "exe)" does not, and neither
    // does an empty extension.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[^\\s()*;?\\[\\]/]+")));
    return plain.match(extension).hasMatch();
}

} // namespace

FileSelectorPlugin::FileSelectorPlugin(QWidget *window) : _window(window) {}

std::optional<QStringList> FileSelectorPlugin::nameFilters(const bridge::ChannelValue &argument) {
    const bridge::ChannelValue *groups =
        channel_arguments::member(argument, bridge::kFileSelectorAcceptedTypeGroupsKey);
    if (groups == nullptr || !groups->isList())
        return std::nullopt;
    QStringList filters;
    for (const bridge::ChannelValue &group : groups->asList()) {
        const std::optional<std::string> label =
            channel_arguments::text(group, bridge::kFileSelectorLabelKey);
        const bridge::ChannelValue *extensions =
            channel_arguments::member(group, bridge::kFileSelectorExtensionsKey);
        // One malformed group refuses the whole call rather than being skipped.
        if (!label || extensions == nullptr || !extensions->isList())
            return std::nullopt;
        QStringList patterns;
        for (const bridge::ChannelValue &extension : extensions->asList()) {
            if (!extension.isText())
                return std::nullopt;
            const QString text = QString::fromStdString(extension.asText());
            if (!isPlainExtension(text))
                return std::nullopt;
            patterns << QStringLiteral("*.") + text;
        }
        // A group without extensions accepts all files.
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        QString name = QString::fromStdString(*label);
        // The dialog takes its patterns from the parentheses, and ";;" separates whole filters in
        // Qt's syntax, so the label must contain neither. The label "Programs (x64)" with the
        // extension "exe" becomes "Programs x64 (*.exe)".
        name.remove(QLatin1Char('('))
            .remove(QLatin1Char(')'))
            .replace(QStringLiteral(";;"), QStringLiteral(";"));
        filters << QStringLiteral("%1 (%2)").arg(name.trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return filters;
}

void FileSelectorPlugin::handle(const bridge::MethodCall &call, const bridge::PendingResult &result) {
    if (call.method != bridge::kFileSelectorOpenFileMethod) {
        result.notImplemented();
        return;
    }
    const std::optional<QStringList> filters = nameFilters(call.argument);
    if (!filters) {
        result.error(bridge::kFileSelectorInvalidArgumentErrorCode,
                     "Expected a map with acceptedTypeGroups, a list of maps of label and extensions");
        return;
    }
    // The window is the dialog's parent and deletes it when it goes itself; if the window is
    // already gone, the pointer is null and the dialog stands alone.
    auto *dialog = new QFileDialog(_window.data());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    if (!filters->isEmpty())
        dialog->setNameFilters(*filters);
    // The answer goes exactly once: on acceptance the chosen file, otherwise (cancelled, or the
    // dialog went away with the window) none.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, result](int code) {
        // The selection may be non-empty after a cancel as well, so the result code has to be
        // tested along with it.
        const QStringList chosen = dialog->selectedFiles();
        if (code == QDialog::Accepted && !chosen.isEmpty())
            result.success(chosen.first().toStdString());
        else
            result.success();
    });
    // After a normal close this runs too, following finished, so the code relies on result keeping
    // its first answer.
    QObject::connect(dialog, &QObject::destroyed, [result] { result.success(); });
    // open returns at once, unlike exec, so no nested event loop runs inside the channel call.
    dialog->open();
}
