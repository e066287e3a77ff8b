#pragma once

#include <QWidget>

class AccountButton;
class QHBoxLayout;
class QVBoxLayout;
class TextLabel;

// The frame of every account dialog: the card colour with a thin border, the title, a column
// of content and a row of actions at the end. It keeps its width and takes the height its
// content needs, centred in the dialog layer again whenever that changes.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    DialogCard(const QString &title, int width, QWidget *parent = nullptr);

    TextLabel *title() const { return _title; }
    void addContent(QWidget *content);
    AccountButton *addAction(AccountButton *button);
    QList<AccountButton *> actions() const;

    // Takes the height the content needs now and stays centred over the window.
    void refit();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    TextLabel *_title;
    QVBoxLayout *_content;
    QHBoxLayout *_actions;
    int _width;
};
