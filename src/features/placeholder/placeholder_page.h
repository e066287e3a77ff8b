#pragma once

#include <QString>
#include <QWidget>

// PLACEHOLDER: stands for the home screen until it is built;
// it only names the page it stands for, so the shell can be seen and tested end to end.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    PlaceholderPage(QString name, QWidget *parent = nullptr);

    const QString &name() const { return _name; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _name;
};
