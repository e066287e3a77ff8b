#pragma once

#include "ui/l10n/gen/l10n_text.h"

#include <QWidget>

// The titled frame of the dashboard's small cards: surface, outline border, the title in muted
// text on top and the body filling the rest.
class DashboardCard : public QWidget {
    Q_OBJECT
public:
    DashboardCard(L10nText title, QWidget *body, QWidget *parent = nullptr);

    QWidget *body() const { return _body; }
    QString title() const;

    static constexpr int padding = 14;
    static constexpr int titleHeight = 22;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    L10nText _title;
    QWidget *_body;
};
