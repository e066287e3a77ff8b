#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

// The full-width card at the top of the account page: the avatar with the first character of
// the display name, the name, the e-mail, the plan and status badges and, when known, the
// member-since chip at the end.
class ProfileCard : public QWidget {
    Q_OBJECT
public:
    struct Content {
        QString avatarLetter;
        QString displayName;
        QString email;
        QString planBadge;
        bool active = true;
        QString activeText;
        QString inactiveText;
        std::optional<QString> memberSince;
    };

    explicit ProfileCard(QWidget *parent = nullptr);

    const Content &content() const { return _content; }
    void setContent(Content content);
    QString statusText() const { return _content.active ? _content.activeText : _content.inactiveText; }
    QColor statusColour() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {800, heightForWidth(800)}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Geometry;
    Geometry _layOut(double width) const;

    Content _content;
};
