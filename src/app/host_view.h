#pragma once

#include "bridge/app_entry.h"

class QWidget;

// The widget the app draws its user interface into, from the host's start record: the host's
// own QWidget, or a root widget of the app's own embedded in the host's native window (see
// ZelmoAppViewKind). Either has a box layout without margins or spacing for the app's root.
namespace HostView {

// Null when the view cannot be drawn into: a QWidget view without a QApplication, or a process
// whose Qt application object is not a widgets application. For a native window it creates the
// QApplication first when there is none: one that reports what an event handler throws on the
// app's framework-errors channel (ReportingApplication).
QWidget *open(const ZelmoAppStart &start);

} // namespace HostView
