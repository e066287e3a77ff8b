#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QVariantAnimation;

// The selection of a painted list moving from one item to another: the item it left fades out as
// the one it reached fades in, over a set time. Items are known by a key. `repaint` is called with
// each of the two keys on every step, so only those items are painted again. The first selection
// it is given is taken as it is. The animation carries the given object name, so a test can find
// it and step it.
class SelectionFade : public QObject {
    Q_OBJECT
public:
    SelectionFade(int durationMs, const QString &animationName, std::function<void(qint64)> repaint,
                  QObject *parent);

    void moveTo(std::optional<qint64> key);
    // How far the item shows the selected look now, 0 to 1.
    double amount(qint64 key) const;

private:
    QVariantAnimation *_animation;
    std::function<void(qint64)> _repaint;
    std::optional<qint64> _selected;
    std::optional<qint64> _left;
    // How far the item that was left still showed the selected look when the selection moved.
    double _leftFrom = 0;
    double _reachedFrom = 0;
    bool _given = false;
};
