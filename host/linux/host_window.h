#pragma once

#include <QWidget>

// The host's one main window: frameless, titled "Zelmo VPN", at (80, 40) with 1200 x 720 logical
// pixels. Its content widget is the view the app draws into. Closing it (the window manager's
// close, the app's close button) only hides it; closeRequested tells the host, which shows the
// tray's balloon.
class HostWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int kX = 80;
    static constexpr int kY = 40;
    static constexpr int kWidth = 1200;
    static constexpr int kHeight = 720;

    HostWindow();

    // The app's view: filled by the window through a layout without margins or spacing.
    QWidget *content() const { return _content; }

    // Restores the window when minimised, else shows it, and brings it to the front with the
    // keyboard focus.
    void bringToFront();

signals:
    void hiddenOnClose();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *_content;
};
