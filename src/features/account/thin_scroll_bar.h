#pragma once

class QAbstractScrollArea;

// Gives a scroll area's vertical bar the app's thin rounded thumb on a clear track, in the colours
// of the current mode; call again when the mode changes.
void applyThinScrollBar(QAbstractScrollArea *area);
