#pragma once

#include "ui/app_accent.h"
#include "ui/widgets/accessible_control.h"
#include "ui/widgets/hover_row.h"

#include <QString>
#include <QWidget>

#include <functional>

class AppLocalizations;
class QVariantAnimation;
class Spinner;
class ToggleSwitch;

// The settings panel's building blocks.

// A section's label, upper-cased, in the muted colour.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(QString text, QWidget *parent = nullptr);
    void setText(QString text);
    QString text() const { return _text; }
    QSize sizeHint() const override { return {400, 30}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
};

// The accent's localised name.
QString accentLabel(const AppLocalizations &l, AppAccent accent);

// A rounded card holding rows, with thin dividers between them.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    explicit SettingsCard(QWidget *parent = nullptr);
    void addRow(QWidget *row);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The icon and the title (and an optional description under it) every row starts with.
class RowLead : public QWidget {
    Q_OBJECT
public:
    RowLead(QString icon, QString title, QString description, QWidget *parent = nullptr);
    void setTexts(QString title, QString description);
    QString title() const { return _title; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _icon;
    QString _title;
    QString _description;
};

// icon, title, optional description, switch. A spinner stands for the whole row while loading.
class ToggleRow : public QWidget {
    Q_OBJECT
public:
    ToggleRow(QString icon, QString title, QString description, QWidget *parent = nullptr);
    ToggleSwitch *toggle() const { return _toggle; }
    RowLead *lead() const { return _lead; }
    void setLoading(bool loading);
    bool loading() const { return _loading; }

private:
    RowLead *_lead;
    ToggleSwitch *_toggle;
    Spinner *_spinner;
    bool _loading = false;
};

// icon, title and a trailing text or chevron; hover highlights it; a tap runs its action.
class ActionRow : public HoverRow {
    Q_OBJECT
public:
    ActionRow(QString icon, QString title, QString trailing, std::function<void()> action,
              QWidget *parent = nullptr);
    RowLead *lead() const { return _lead; }
    void setBusy(bool busy);
    bool busy() const { return _busy; }
    QSize sizeHint() const override { return {400, 54}; }
    QAccessible::State accessibleState() const override;
    bool acceptsTaps() const override { return !_busy && _action; }

protected:
    void paintEvent(QPaintEvent *event) override;
    QString accessibleText() const override;

private:
    RowLead *_lead;
    QString _trailing;
    std::function<void()> _action;
    Spinner *_spinner;
    bool _busy = false;
};

// A row of chips in a rounded frame; the selected one is in the accent colour. Each chip is a
// radio button to assistive technology.
class Segmented : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit Segmented(QWidget *parent = nullptr);
    void setChips(QStringList labels, int selected);
    int selected() const { return _selected; }
    QStringList labels() const { return _labels; }
    // The chip's rectangle, for tests that tap it.
    QRect chipRect(int index) const;
    QSize sizeHint() const override;
    bool accessiblePress() override { return false; }
    QList<AccessibleItem> accessibleItems() const override;
    bool accessiblePressItem(int index) override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // How far chip i shows the selected look now, 0 to 1.
    double _amount(int index) const;

    QStringList _labels;
    int _selected = 0;
    // The choice glides over 150 ms from how each chip looked to its new look.
    QVariantAnimation *_glide;
    QList<double> _from;
    bool _shown = false;
};

// The five accent swatches; the current one with a strong ring and a check mark.
class AccentPicker : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit AccentPicker(QWidget *parent = nullptr);
    void setCurrent(AppAccent accent);
    AppAccent current() const { return _current; }
    QRect swatchRect(AppAccent accent) const;
    static QColor swatchColour(AppAccent accent);
    QSize sizeHint() const override { return {5 * 30 + 4 * 10, 30}; }
    bool accessiblePress() override { return false; }
    QList<AccessibleItem> accessibleItems() const override;
    bool accessiblePressItem(int index) override;

signals:
    void chosen(AppAccent accent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    AppAccent _current = AppAccent::ruby;
};

// A lead and a control on the right, for the appearance and language rows.
QWidget *controlRow(RowLead *lead, QWidget *control);

// The two underlined legal links separated by "·".
class LegalLinks : public QWidget, public AccessibleControl {
    Q_OBJECT
public:
    explicit LegalLinks(QWidget *parent = nullptr);
    void setTexts(QString privacy, QString terms);
    QRect privacyRect() const;
    QRect termsRect() const;
    QSize sizeHint() const override { return {400, 44}; }
    bool accessiblePress() override { return false; }
    QList<AccessibleItem> accessibleItems() const override;
    bool accessiblePressItem(int index) override;

signals:
    void opened(QString path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QString _privacy;
    QString _terms;
};
