#pragma once

#include "ui/widgets/slide_over_layer.h"

#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

class AccentPicker;
class ActionRow;
class LegalLinks;
class LocaleController;
class SectionLabel;
class Segmented;
class SquareCloseButton;
class ToggleRow;

// The settings panel: 480 px wide from the window's right edge over a scrim, sliding in over
// 220 ms. Its switches show the stored values read once at opening; every wait that comes back
// to the view first checks that the panel is still open.
class SettingsScreen : public SlideOverLayer {
    Q_OBJECT
public:
    // onClosed removes the overlay (the home screen's close); it runs after the slide-out.
    SettingsScreen(std::function<void()> onClosed, LocaleController *locale, QWidget *parent = nullptr);
    ~SettingsScreen() override;

    static constexpr int kPanelWidth = 480;
    static constexpr double kPanelElevation = 12;

    ToggleRow *autostartRow() const { return _autostart; }
    ToggleRow *notificationsRow() const { return _notifications; }
    ToggleRow *adBlockRow() const { return _adBlock; }
    Segmented *themeChips() const { return _themeChips; }
    Segmented *languageChips() const { return _languageChips; }
    AccentPicker *accents() const { return _accents; }
    ActionRow *updateRow() const { return _updateRow; }
    ActionRow *aboutRow() const { return _aboutRow; }
    LegalLinks *legalLinks() const { return _legal; }
    SquareCloseButton *closeButton() const { return _closeButton; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void _build();
    void _retranslate();
    void _syncTheme();
    QCoro::Task<void> _loadAutostart();
    QCoro::Task<void> _loadNotificationPref();
    QCoro::Task<void> _loadAdBlockPref();
    QCoro::Task<void> _toggleAutostart(bool value);
    QCoro::Task<void> _toggleNotifications(bool value);
    QCoro::Task<void> _toggleAdBlock(bool value);
    QCoro::Task<void> _checkForUpdates();
    // The version check and what it offers, while _checkForUpdates shows the row busy.
    QCoro::Task<void> _checkAndOffer();
    QCoro::Task<void> _showUpdateDialog(bool required, QString latestVersion, QString downloadUrl,
                                        QString sha256, QString thumbprint, QString changelog,
                                        QString minVersion);
    QCoro::Task<void> _showMessageDialog(QString title, QString text);
    QCoro::Task<void> _showAbout();
    QCoro::Task<void> _openLegal(QString path);

    QPointer<LocaleController> _locale;
    QWidget *_title = nullptr;
    SquareCloseButton *_closeButton = nullptr;
    SectionLabel *_general = nullptr;
    SectionLabel *_appearance = nullptr;
    SectionLabel *_language = nullptr;
    SectionLabel *_app = nullptr;
    ToggleRow *_autostart = nullptr;
    ToggleRow *_notifications = nullptr;
    ToggleRow *_adBlock = nullptr;
    class RowLead *_themeLead = nullptr;
    class RowLead *_accentLead = nullptr;
    class RowLead *_languageLead = nullptr;
    Segmented *_themeChips = nullptr;
    Segmented *_languageChips = nullptr;
    AccentPicker *_accents = nullptr;
    ActionRow *_updateRow = nullptr;
    ActionRow *_aboutRow = nullptr;
    LegalLinks *_legal = nullptr;
    bool _checking = false;
};
