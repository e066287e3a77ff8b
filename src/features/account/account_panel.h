#pragma once

#include <QString>
#include <QWidget>

// A titled card of the account page (traffic, subscription): the card colour, a thin border and
// the title; the card below paints or places its content in contentBox().
class AccountPanel : public QWidget {
    Q_OBJECT
public:
    explicit AccountPanel(QWidget *parent = nullptr);

    const QString &title() const { return _title; }
    void setTitle(const QString &title);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {420, heightForWidth(420)}; }

    static constexpr double kPadding = 22;

protected:
    // The height the content needs at this inner width.
    virtual double contentHeight(double width) const = 0;
    QRectF contentBox() const;
    void paintEvent(QPaintEvent *event) override;

private:
    static double _titleHeight();
    QString _title;
};
