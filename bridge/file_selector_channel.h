#pragma once

namespace bridge {

// The call the app makes on kFileSelectorChannel (plugin_channels.h), which the host's
// file-open dialog plugin answers.
//
// "openFile"  a modal dialog over the main window for one existing file
//   argument: map {"acceptedTypeGroups": list of maps {"label": text,
//                                                      "extensions": list of texts}}
//             extensions are written without a dot ("exe"); an empty list of groups allows
//             every file
//   success:  text, the chosen file's full path; none when the user cancelled
//
// An argument of the wrong shape gets the error kFileSelectorInvalidArgumentErrorCode; any other
// method name gets the not-implemented answer.
inline constexpr char kFileSelectorOpenFileMethod[] = "openFile";

inline constexpr char kFileSelectorAcceptedTypeGroupsKey[] = "acceptedTypeGroups";
inline constexpr char kFileSelectorLabelKey[] = "label";
inline constexpr char kFileSelectorExtensionsKey[] = "extensions";

inline constexpr char kFileSelectorInvalidArgumentErrorCode[] = "invalid_argument";

} // namespace bridge
