/*
 * Answers the channel's open-file call: the argument's type groups become a common-dialog filter,
 * the dialog runs modally over the owner, and the chosen path goes back as UTF-8. Malformed
 * arguments are answered with an error before a dialog appears. A cancelled dialog counts as
 * success without a value, so the caller can tell it from one that failed.
 */
#include "file_selector_plugin.h"

#include "channel_arguments.h"
#include "text_conversion.h"

#include "bridge/file_selector_channel.h"

#include <commdlg.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// The dialog's filter: label and patterns of each group, each ended by a zero, the whole list
// ended by one more; none allows every file.
std::optional<std::wstring> filterFor(const bridge::ChannelValue &argument, bool &valid) {
    // Stays false on every early return: a malformed argument and a valid but empty group list
    // both give no filter, and only this flag tells them apart.
    valid = false;
    const bridge::ChannelValue *groups = ValueIn(argument, bridge::kFileSelectorAcceptedTypeGroupsKey);
    if (groups == nullptr || !groups->isList())
        return std::nullopt;
    std::wstring filter;
    for (const bridge::ChannelValue &group : groups->asList()) {
        const auto label = TextIn(group, bridge::kFileSelectorLabelKey);
        const bridge::ChannelValue *extensions = ValueIn(group, bridge::kFileSelectorExtensionsKey);
        if (!label || extensions == nullptr || !extensions->isList())
            return std::nullopt;
        const auto wideLabel = Utf8ToWide(*label);
        if (!wideLabel)
            return std::nullopt;
        std::wstring patterns;
        for (const bridge::ChannelValue &extension : extensions->asList()) {
            if (!extension.isText())
                return std::nullopt;
            const auto wideExtension = Utf8ToWide(extension.asText());
            // A zero or a separator inside an extension would cut the filter apart.
            if (!wideExtension || wideExtension->find_first_of(std::wstring(L";\0", 2)) != std::wstring::npos)
                return std::nullopt;
            if (!patterns.empty())
                patterns += L';';
            // Extensions come without a dot: txt and log become "*.txt;*.log".
            patterns += L"*." + *wideExtension;
        }
        if (patterns.empty())
            patterns = L"*.*";
        filter += *wideLabel;
        filter += L'\0';
        filter += patterns;
        filter += L'\0';
    }
    valid = true;
    if (filter.empty())
        return std::nullopt;
    // A group labelled Text with txt now reads: Text, zero, *.txt, zero, zero. The second zero in
    // a row marks the end of the list.
    filter += L'\0';
    return filter;
}

} // namespace

void HandleFileSelectorCall(HWND owner, const bridge::MethodCall &call, const bridge::PendingResult &result) {
    if (call.method != bridge::kFileSelectorOpenFileMethod) {
        result.notImplemented();
        return;
    }
    bool valid = false;
    const std::optional<std::wstring> filter = filterFor(call.argument, valid);
    if (!valid) {
        result.error(bridge::kFileSelectorInvalidArgumentErrorCode,
                     "Expected acceptedTypeGroups: a list of maps with a label and a list of extensions");
        return;
    }
    // The dialog reads its initial file name from this buffer before writing the choice into it,
    // so it must start with a zero.
    std::vector<wchar_t> path(32768, L'\0');
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    // Points into filter's own storage, which has to stay alive and unchanged until the dialog
    // returns.
    dialog.lpstrFilter = filter ? filter->c_str() : nullptr;
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (GetOpenFileNameW(&dialog)) {
        result.success(WideToUtf8(path.data()));
        return;
    }
    // GetOpenFileNameW returns zero for a cancel and for a failure alike; an extended error of 0
    // means that the user closed the dialog.
    if (CommDlgExtendedError() == 0) {
        result.success();
        return;
    }
    result.error("dialog_failed", "The file dialog could not be shown");
}
