#pragma once

namespace bridge {

// Errors that the UI toolkit caught while it delivered an event to the app (building, layout,
// painting, input): the host's event loop catches what an app handler throws, so the process
// keeps running, and hands the report to the app, which logs it and sends a crash report. The
// app offers this channel; the host calls it. Without a handler the host writes the report to
// standard error.
//
// "report"  argument: map {"exception": text, the error's message;
//                          "library": text, the part of the toolkit that caught it;
//                          "stack": text, or absent when unknown}
//           success: none
inline constexpr char kFrameworkErrorsChannel[] = "zelmo/framework_errors";
inline constexpr char kFrameworkErrorReportMethod[] = "report";

inline constexpr char kFrameworkErrorExceptionKey[] = "exception";
inline constexpr char kFrameworkErrorLibraryKey[] = "library";
inline constexpr char kFrameworkErrorStackKey[] = "stack";

// The library names the Qt hosts give. "qt_widgets": the error came from a widget's own event
// (painting, layout, input): a framework error. "event_loop": it came from a timer's or a queued
// call's callback (coroutines resume that way too), which the app treats as an uncaught
// asynchronous error.
inline constexpr char kFrameworkErrorWidgetsLibrary[] = "qt_widgets";
inline constexpr char kFrameworkErrorEventLoopLibrary[] = "event_loop";

} // namespace bridge
