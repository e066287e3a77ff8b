#include "ui/widgets/selection_fade.h"

#include <QVariantAnimation>

#include <utility>

SelectionFade::SelectionFade(int durationMs, const QString &animationName,
                             std::function<void(qint64)> repaint, QObject *parent)
    : QObject(parent), _animation(new QVariantAnimation(this)), _repaint(std::move(repaint)) {
    _animation->setObjectName(animationName);
    _animation->setDuration(durationMs);
    _animation->setStartValue(0.0);
    _animation->setEndValue(1.0);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this] {
        for (const std::optional<qint64> &key : {_left, _selected})
            if (key)
                _repaint(*key);
    });
}

void SelectionFade::moveTo(std::optional<qint64> key) {
    const bool first = !std::exchange(_given, true);
    if (key == _selected && !first)
        return;
    if (first) {
        _selected = key;
        return;
    }
    // Each of the two starts from how it looks at this moment, so a move in mid-fade turns back
    // smoothly.
    const double leftFrom = _selected ? amount(*_selected) : 0;
    const double reachedFrom = key ? amount(*key) : 0;
    const std::optional<qint64> previous = std::exchange(_selected, key);
    // An item that was fading out and is not one of the two now just loses the look.
    if (_left && _left != previous && _left != key)
        _repaint(*_left);
    _left = previous;
    _leftFrom = leftFrom;
    _reachedFrom = reachedFrom;
    _animation->stop();
    _animation->start();
}

double SelectionFade::amount(qint64 key) const {
    const bool selected = _selected == key;
    if (_animation->state() == QAbstractAnimation::Stopped)
        return selected ? 1.0 : 0.0;
    const double t = _animation->currentValue().toDouble();
    if (selected)
        return _reachedFrom + (1 - _reachedFrom) * t;
    if (_left == key)
        return _leftFrom * (1 - t);
    return 0;
}
