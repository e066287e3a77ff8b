#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>

// Records the events the app sends to assistive technology, in order, while it lives: what a
// screen reader would be told. Only one exists at a time.
namespace test {

class AccessibleEventLog {
public:
    struct Entry {
        QAccessible::Event type;
        // The element the event is about, and its name and role when it was sent.
        QAccessibleInterface *element = nullptr;
        QString name;
        QAccessible::Role role = QAccessible::NoRole;
        QPointer<QObject> object;
    };

    AccessibleEventLog();
    ~AccessibleEventLog();
    AccessibleEventLog(const AccessibleEventLog &) = delete;
    AccessibleEventLog &operator=(const AccessibleEventLog &) = delete;

    QList<Entry> entries;
    QList<Entry> ofType(QAccessible::Event type) const;
    void clear() { entries.clear(); }

private:
    static void record(QAccessibleEvent *event);

    QAccessible::UpdateHandler _previous;
    bool _wasActive;
};

} // namespace test
