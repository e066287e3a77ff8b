#pragma once

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

// The interface language, "en" or "fa", kept for the whole process by the root view. A change
// switches the font family before the listeners hear of it, so the first rebuilt frame already
// uses the new font, and only then writes the preferences; a failed write reaches the caller and
// the language stays switched for this run.
class LocaleController : public QObject {
    Q_OBJECT
public:
    explicit LocaleController(QObject *parent = nullptr);

    // The language code: "en" or "fa".
    const QString &locale() const { return _locale; }
    bool isPersian() const { return _locale == QLatin1String("fa"); }

    // Reads "locale": "fa" when it says so, "en" for anything else; sets the font and notifies.
    QCoro::Task<void> load();
    QCoro::Task<void> setLocale(QString locale);

signals:
    void changed();

private:
    QString _locale = QStringLiteral("en");
};
