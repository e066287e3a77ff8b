/*
 * Centres a question and a link on one line, or stacks them on two when they do not fit.
 * _fitsOnOneLine decides for both heightForWidth and _place, so the height reported matches the
 * arrangement chosen. No layout manages the two children: setTexts and resizeEvent call _place,
 * which sets their geometry.
 */
#include "features/auth/auth_footer_link.h"

#include "features/auth/auth_palette.h"
#include "features/auth/auth_text_button.h"
#include "features/auth/auth_text_label.h"
#include "ui/app_fonts.h"

namespace {
constexpr int kGap = 6;
constexpr int kLine = 24;
} // namespace

AuthFooterLink::AuthFooterLink(std::function<void()> action, QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _question = new AuthTextLabel(auth_palette::secondaryText, this);
    _link = new AuthTextButton(Qt::AlignLeft, this);
    // The connection holds its own copy of the action; with an empty one a click does nothing.
    connect(_link, &QAbstractButton::clicked, this, [action] {
        if (action)
            action();
    });
}

void AuthFooterLink::setTexts(const QString &question, const QString &link) {
    _question->setTextFont(AppFonts::font(13.5));
    // The direction is read at this moment, so a language change needs a new call to setTexts.
    _question->setRightToLeft(auth::isPersian(this));
    _question->setText(question);
    _link->setLabel(link);
    updateGeometry();
    // New texts may leave the widget's size as it was, and then no resize event would come to
    // place the children again.
    _place();
}

bool AuthFooterLink::_fitsOnOneLine(int width) const {
    // A question of 200 and a link of 80 need 200 + 6 + 80 = 286; at exactly 286 they still share
    // a line.
    return _question->sizeHint().width() + kGap + _link->sizeHint().width() <= width;
}

int AuthFooterLink::heightForWidth(int width) const {
    return _fitsOnOneLine(width) ? kLine : 2 * kLine;
}

QSize AuthFooterLink::sizeHint() const {
    const int width = _question->sizeHint().width() + kGap + _link->sizeHint().width();
    return {width, kLine};
}

void AuthFooterLink::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _place();
}

void AuthFooterLink::_place() {
    const int questionWidth = std::min(width(), _question->sizeHint().width());
    const int linkWidth = std::min(width(), _link->sizeHint().width());
    const int questionHeight = _question->heightForWidth(questionWidth);
    if (_fitsOnOneLine(width())) {
        // With those widths in 356, left is (356 - 286) / 2 = 35.
        const int left = (width() - questionWidth - kGap - linkWidth) / 2;
        _question->setGeometry(left, (kLine - questionHeight) / 2, questionWidth, questionHeight);
        _link->setGeometry(left + questionWidth + kGap, 0, linkWidth, kLine);
    } else {
        // Each is centred by itself, the question in the first line's height and the link in the
        // second.
        _question->setGeometry((width() - questionWidth) / 2, (kLine - questionHeight) / 2, questionWidth,
                               questionHeight);
        _link->setGeometry((width() - linkWidth) / 2, kLine, linkWidth, kLine);
    }
}
