#pragma once

#include <QWidget>

class AccountButton;
class TextLabel;

// The page's header: the title over the subtitle and, at the end, the close button.
class AccountHeader : public QWidget {
    Q_OBJECT
public:
    explicit AccountHeader(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &subtitle, const QString &closeTooltip);
    TextLabel *title() const { return _title; }
    TextLabel *subtitle() const { return _subtitle; }
    AccountButton *closeButton() const { return _close; }

signals:
    void closeRequested();

private:
    TextLabel *_title;
    TextLabel *_subtitle;
    AccountButton *_close;
};
