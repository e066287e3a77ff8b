#include "support/app/accessible_event_log.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

#include <cassert>

namespace test {

namespace {

// The toolkit takes a plain function as its handler; it reaches the log that is alive.
AccessibleEventLog *current = nullptr;

// Whether the toolkit sends its events at all: only while its platform says that assistive
// technology listens, which an offscreen platform never does by itself.
QPlatformAccessibility *platformAccessibility() {
    QPlatformIntegration *integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

} // namespace

AccessibleEventLog::AccessibleEventLog()
    : _previous(QAccessible::installUpdateHandler(&AccessibleEventLog::record)),
      _wasActive(QAccessible::isActive()) {
    assert(current == nullptr);
    current = this;
    if (QPlatformAccessibility *platform = platformAccessibility())
        platform->setActive(true);
}

AccessibleEventLog::~AccessibleEventLog() {
    QAccessible::installUpdateHandler(_previous);
    if (QPlatformAccessibility *platform = platformAccessibility())
        platform->setActive(_wasActive);
    current = nullptr;
}

QList<AccessibleEventLog::Entry> AccessibleEventLog::ofType(QAccessible::Event type) const {
    QList<Entry> result;
    for (const Entry &entry : entries)
        if (entry.type == type)
            result.append(entry);
    return result;
}

void AccessibleEventLog::record(QAccessibleEvent *event) {
    if (!current)
        return;
    Entry entry{event->type()};
    entry.element = event->accessibleInterface();
    entry.object = event->object();
    if (entry.element && entry.element->isValid()) {
        entry.name = entry.element->text(QAccessible::Name);
        entry.role = entry.element->role();
    }
    current->entries.append(entry);
}

} // namespace test
