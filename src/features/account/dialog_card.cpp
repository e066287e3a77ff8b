/*
 * Lays out and paints the card that the account dialogs build on: a title, a column of content and
 * a row of buttons. Derived dialogs fill it through addContent and addAction. The width is fixed
 * and the height follows the content: being shown, or a later layout request, leads to refit,
 * which takes its size from sizeHint and centres the card in its parent.
 */
#include "features/account/dialog_card.h"

#include "features/account/account_button.h"
#include "features/account/text_label.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QTimer>

DialogCard::DialogCard(const QString &title, int width, QWidget *parent) : QWidget(parent), _width(width) {
    setObjectName(QStringLiteral("account-dialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(26, 24, 26, 20);
    column->setSpacing(0);
    _title = new TextLabel([] { return AppFonts::font(18, QFont::Bold, tracking(-0.2)); },
                           [] { return AppPalette::current().primaryText; }, 2, this);
    _title->setText(title);
    column->addWidget(_title);
    column->addSpacing(14);
    _content = new QVBoxLayout;
    _content->setSpacing(12);
    column->addLayout(_content);
    column->addSpacing(22);
    _actions = new QHBoxLayout;
    _actions->setSpacing(8);
    // The stretch goes in first, so buttons added later gather at the end of the row in the order
    // of their adding.
    _actions->addStretch(1);
    column->addLayout(_actions);
    setFixedWidth(width);
}

void DialogCard::addContent(QWidget *content) {
    _content->addWidget(content);
}

AccountButton *DialogCard::addAction(AccountButton *button) {
    _actions->addWidget(button);
    return button;
}

QList<AccountButton *> DialogCard::actions() const {
    QList<AccountButton *> buttons;
    for (int i = 0; i < _actions->count(); ++i) {
        if (auto *button = qobject_cast<AccountButton *>(_actions->itemAt(i)->widget()))
            buttons.append(button);
    }
    return buttons;
}

QSize DialogCard::sizeHint() const {
    // Wrapped text needs more height the narrower it is, so the height is asked for at the card's
    // own width.
    return {_width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(_width)
                                                  : layout()->totalSizeHint().height()};
}

void DialogCard::refit() {
    const QSize wanted = sizeHint();
    QWidget *layer = parentWidget();
    if (!layer) {
        resize(wanted);
        return;
    }
    // A card taller than its parent is cut to the parent's height. In a parent of 800 by 600, a
    // card of 440 by 300 lands at 180, 150.
    const QSize size = wanted.boundedTo(layer->size());
    setGeometry((layer->width() - size.width()) / 2, (layer->height() - size.height()) / 2, size.width(),
                size.height());
}

void DialogCard::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    refit();
}

// refit waits for the next turn of the event loop, so the base class handles the event before the
// card is measured. With the card as the timer's context, the call is dropped if the card is
// deleted first.
bool DialogCard::event(QEvent *event) {
    // A content change (an error line, a list arriving) asks for another size.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::LanguageChange)
        QTimer::singleShot(0, this, [this] { refit(); });
    return QWidget::event(event);
}

void DialogCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppPalette &palette = AppPalette::current();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(palette.surface);
    painter.setPen(QPen(palette.outline, 1));
    painter.drawRoundedRect(box, 18, 18);
}
