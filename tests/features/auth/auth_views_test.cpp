/*
 * Checks the sign-in page as a user sees it: its texts and layout in both languages, the hero
 * panel, window dragging, field focus, the password eye, dialogs, links, accent colours and the
 * busy button. Apart from the last test, which builds a button alone, each test calls startApp()
 * for a fresh root view and works on the LoginScreen it returns. Input goes through real widget
 * events, and the outcome is read from the widgets, the fake host or the preferences file. Since
 * fades, dialogs and settings finish later, tests wait for a condition or step the transition to
 * its end.
 */
#include "auth_test_fixture.h"

#include "bridge/plugin_channels.h"
#include "bridge/window_manager_channel.h"
#include "features/auth/auth_check_box.h"
#include "features/auth/auth_coming_soon_dialog.h"
#include "features/auth/auth_divider.h"
#include "features/auth/auth_footer_link.h"
#include "features/auth/auth_glass_card.h"
#include "features/auth/auth_hero_panel.h"
#include "features/auth/auth_language_switch.h"
#include "features/auth/auth_palette.h"
#include "features/auth/auth_shell.h"
#include "features/auth/auth_social_row.h"
#include "features/auth/auth_text_button.h"
#include "features/auth/auth_text_label.h"
#include "features/auth/auth_visibility_button.h"
#include "ui/l10n/gen/app_localizations.h"
#include "ui/l10n/gen/auth_frame_texts.h"
#include "ui/l10n/gen/login_texts.h"
#include "ui/theme_controller.h"
#include "ui/widgets/overlay_host.h"
#include "ui/widgets/window_drag_area.h"

#include <QStyle>

namespace {

// Collects the page's texts, text directions and positions in fixed orders, so that a snapshot
// taken before a language switch can be compared as a whole with one taken after it.
class AuthViews : public AuthPageTest {
protected:
    // Every text of the page and the frame, and whether each runs right to left.
    struct Shown {
        // The order must match expectedTexts() entry by entry, because the two lists are compared
        // as a whole.
        QStringList texts;
        QList<bool> rightToLeft;
    };
    static Shown shown(LoginScreen *page) {
        AuthHeroPanel *hero = page->shell()->hero();
        Shown s;
        s.texts << page->header()->heading()->text() << page->header()->subtitle()->text()
                << page->identifierField()->input()->placeholderText()
                << page->passwordField()->input()->placeholderText() << page->passwordVisibility()->toolTip()
                << page->rememberBox()->label() << page->forgotPasswordButton()->label()
                << page->signInButton()->label() << page->divider()->label()
                << page->footer()->question()->text() << page->footer()->link()->label()
                << hero->headlineFirst()->text() << hero->headlineSecond()->text()
                << hero->subtitle()->text();
        // The tiles come last, title before text, as the last six entries of expectedTexts() do. A
        // tile more or less makes the lists differ in length and fails the comparison.
        for (FeatureTile *tile : hero->tiles())
            s.texts << tile->title() << tile->text();
        // Only some of the texts report a direction, so this list is shorter than the one above
        // and the two indexes do not correspond.
        s.rightToLeft << page->header()->heading()->rightToLeft() << page->header()->subtitle()->rightToLeft()
                      << page->identifierField()->rightToLeft() << page->passwordField()->rightToLeft()
                      << page->divider()->rightToLeft() << hero->subtitle()->rightToLeft();
        for (FeatureTile *tile : hero->tiles())
            s.rightToLeft << tile->rightToLeft();
        return s;
    }
    static QStringList expectedTexts(const QString &language) {
        const AppLocalizations &t = lookupAppLocalizations(language);
        QStringList texts;
        // kPasswordHint stands here twice on purpose: once for the password field's placeholder
        // and once for the eye button's tooltip.
        for (const L10nText &text : {kLoginHeading,
                                     kLoginSubtitle,
                                     kIdentifierHint,
                                     kPasswordHint,
                                     kPasswordHint,
                                     kRememberMe,
                                     kForgotPassword,
                                     kLogIn,
                                     kOrContinueWith,
                                     kNoAccountQuestion,
                                     kSignUp,
                                     kHeroHeadlineFirst,
                                     kHeroHeadlineSecond,
                                     kHeroSubtitle,
                                     kTileProtectionTitle,
                                     kTileProtectionText,
                                     kTileLocationsTitle,
                                     kTileLocationsText,
                                     kTileNoLogsTitle,
                                     kTileNoLogsText})
            texts << t.pick(text);
        return texts;
    }
    // Where each control stands in the window, left to right.
    static QList<QRect> placesOf(LoginScreen *page) {
        QList<QRect> places;
        // A failed position check prints only an index into this list, so 0 is the heading and 11
        // the hero panel.
        const QList<QWidget *> widgets{page->header()->heading(),
                                       page->header()->languageSwitch(),
                                       page->identifierField(),
                                       page->passwordField(),
                                       page->passwordVisibility(),
                                       page->rememberBox(),
                                       page->forgotPasswordButton(),
                                       page->signInButton(),
                                       page->divider(),
                                       page->socialRow(),
                                       page->shell()->card(),
                                       page->shell()->hero()};
        // The widgets have different parents, so their own geometry() values could not be
        // compared. mapTo() brings them all into the page's coordinates.
        for (QWidget *w : widgets)
            places << QRect(w->mapTo(page, QPoint(0, 0)), w->size());
        return places;
    }
};

} // namespace

TEST_F(AuthViews, TheLanguageSwitchChangesEveryTextAndTheRunsButNotTheLayout) {
    // SetUp() removed the preferences, so the page opens in English.
    LoginScreen *page = startApp();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->header()->languageSwitch()->code(), QStringLiteral("EN"));
    Shown before = shown(page);
    EXPECT_EQ(before.texts, expectedTexts(QStringLiteral("en")));
    // The expected list takes its length from the actual one, so this checks that no entry runs
    // right to left, not how many entries there are.
    EXPECT_EQ(before.rightToLeft, QList<bool>(before.rightToLeft.size(), false));
    const QList<QRect> placesBefore = placesOf(page);

    QTest::mouseClick(page->header()->languageSwitch(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return locale()->isPersian(); }, 5000));
    // Lets the event loop run after the locale has changed, so that pending layout work is done
    // before positions are read.
    test::runFor(50);
    // The same pointer proves that the switch updated the page in place. A rebuilt page would lose
    // what had been typed, and the widgets behind the earlier snapshot would be gone.
    ASSERT_EQ(login(), page) << "the page keeps its state";
    EXPECT_EQ(page->header()->languageSwitch()->code(), QStringLiteral("FA"));
    const Shown after = shown(page);
    EXPECT_EQ(after.texts, expectedTexts(QStringLiteral("fa")));
    EXPECT_EQ(after.rightToLeft, QList<bool>(after.rightToLeft.size(), true));
    EXPECT_EQ(page->layoutDirection(), Qt::LeftToRight) << "the layout does not mirror";
    const QList<QRect> placesAfter = placesOf(page);
    ASSERT_EQ(placesAfter.size(), placesBefore.size());
    for (qsizetype i = 0; i < placesBefore.size(); ++i) {
        // Persian lines are taller, so things below may move down, never sideways.
        EXPECT_EQ(placesAfter[i].left(), placesBefore[i].left()) << i;
        // Equal left edges and widths also rule out a control that grows or shrinks with the
        // length of its text.
        EXPECT_EQ(placesAfter[i].width(), placesBefore[i].width()) << i;
    }
    // The input keeps to the left while it runs right to left.
    EXPECT_EQ(QStyle::visualAlignment(page->identifierField()->input()->layoutDirection(),
                                      page->identifierField()->input()->alignment()) &
                  (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter),
              Qt::AlignLeft);

    QTest::mouseClick(page->header()->languageSwitch(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !locale()->isPersian(); }, 5000));
    EXPECT_EQ(shown(page).texts, expectedTexts(QStringLiteral("en")));
    // The file can be written after the texts have changed, so it is read again until the entry
    // appears. preferences() returns nothing while the file is missing, which simply keeps the
    // wait going.
    EXPECT_TRUE(test::waitUntil([] { return preferences().contains(R"("locale":"en")"); }, 5000))
        << preferences().toStdString();
}

// The widths straddle the breakpoint: 980 is the first wide one and 979 the last narrow one.
TEST_F(AuthViews, TheHeroPanelShowsFromTheWideWidthOn) {
    struct Case {
        int width;
        bool wide;
    };
    for (const Case c : {Case{1200, true}, Case{980, true}, Case{979, false}, Case{720, false}}) {
        SCOPED_TRACE(c.width);
        LoginScreen *page = startApp(QSize(c.width, 720));
        test::runFor(20);
        AuthShell *shell = page->shell();
        EXPECT_EQ(shell->wide(), c.wide);
        EXPECT_EQ(shell->hero()->isVisible(), c.wide);
        const QRect pane = shell->formPane()->geometry();
        // The wide pane takes five elevenths of the width in integer division: 1200 * 5 / 11 is
        // 545 and 980 * 5 / 11 is 445. A narrow window gives the pane everything.
        EXPECT_EQ(pane.width(), c.wide ? c.width * 5 / 11 : c.width);
        if (c.wide) {
            // QRect::right() is the last column inside the rectangle, so the panel starts one
            // pixel after it, without a gap or an overlap.
            EXPECT_EQ(shell->hero()->geometry().left(), pane.right() + 1);
        }
        // The card is centred in the pane and never wider than 420.
        const QRect card(shell->card()->mapTo(shell, QPoint(0, 0)), shell->card()->size());
        EXPECT_LE(card.width(), 420);
        // Two pixels of tolerance absorb integer rounding when an odd width is left over or
        // halved.
        EXPECT_NEAR(card.center().x(), pane.center().x(), 2);
        EXPECT_NE(shell->scrollArea(), nullptr) << "the sign-in page always scrolls";
        // Ends this root view before the next round. startApp() builds the new one before its
        // assignment releases the old one, so without this line two would be alive at once.
        root.reset();
    }
}

TEST_F(AuthViews, TheBrandStripAndTheHeroTopMoveTheWindowOnlyWithTheChrome) {
    for (const bool chrome : {false, true}) {
        SCOPED_TRACE(chrome);
        // Set before startApp(), so that the root view is already built under this setting.
        // TearDown() switches it off again for later tests.
        setWindowChromeActive(chrome);
        LoginScreen *page = startApp();
        AuthShell *shell = page->shell();
        // The fake host keeps its record across both rounds, and starting the app may add calls of
        // its own. Remembering the count here lets the test drop everything that came before the
        // presses.
        const std::size_t before = host.methodsOn(bridge::kWindowManagerChannel).size();
        QTest::mousePress(shell->brandStrip(), Qt::LeftButton, {}, QPoint(200, 20));
        QTest::mouseRelease(shell->brandStrip(), Qt::LeftButton, {}, QPoint(200, 20));
        WindowDragArea *heroStrip = shell->hero()->dragArea();
        // The strip's last column is the panel width minus the reserve minus one, because right()
        // is inclusive.
        EXPECT_EQ(heroStrip->geometry().right(), shell->hero()->width() - AuthHeroPanel::kCaptionReserve - 1)
            << "the caption buttons' corner stays free";
        QTest::mousePress(heroStrip, Qt::LeftButton, {}, QPoint(30, 20));
        QTest::mouseRelease(heroStrip, Qt::LeftButton, {}, QPoint(30, 20));
        // Gives the calls time to reach the host. Without the chrome, it gives an unwanted call
        // time to show up.
        test::runFor(100);
        std::vector<std::string> methods = host.methodsOn(bridge::kWindowManagerChannel);
        methods.erase(methods.begin(), methods.begin() + static_cast<std::ptrdiff_t>(before));
        // With the chrome, one drag is expected from the brand strip and one from the hero strip,
        // so the name appears twice. Without it the list is empty, and any call at all fails the
        // comparison.
        const std::vector<std::string> dragged(chrome ? 2 : 0, bridge::kWindowStartDraggingMethod);
        EXPECT_EQ(methods, dragged);
        root.reset();
    }
}

TEST_F(AuthViews, FocusTurnsTheFieldToTheAccentAndBack) {
    LoginScreen *page = startApp();
    // Qt gives keyboard focus only to widgets in the active window, so the setFocus() calls below
    // depend on this.
    root->activateWindow();
    AuthInputField *field = page->identifierField();
    EXPECT_EQ(field->borderColour(), auth_palette::neutralBorder());
    EXPECT_EQ(field->iconColour(), auth_palette::mutedText());
    field->input()->setFocus();
    // The colours are blended while the focus value moves, so they equal the accent only once it
    // has reached exactly 1.0. The way back waits for exactly 0.0 for the same reason.
    ASSERT_TRUE(test::waitUntil([&] { return field->focusValue() == 1.0; }, 3000));
    EXPECT_EQ(field->borderColour(), auth_palette::accentRed());
    EXPECT_EQ(field->iconColour(), auth_palette::accentRed());
    page->passwordField()->input()->setFocus();
    ASSERT_TRUE(test::waitUntil([&] { return field->focusValue() == 0.0; }, 3000));
    EXPECT_EQ(field->borderColour(), auth_palette::neutralBorder());
}

TEST_F(AuthViews, TheEyeButtonShowsAndHidesThePassword) {
    LoginScreen *page = startApp();
    AuthInputField *password = page->passwordField();
    password->setText(QStringLiteral("secret"));
    EXPECT_TRUE(password->obscure());
    // The style hint is asked with the input itself, so the answer comes from the style this field
    // really uses. 0x2022 is the round bullet character.
    EXPECT_EQ(password->input()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                    password->input()),
              0x2022);
    EXPECT_EQ(page->passwordVisibility()->iconName(), QStringLiteral("eye-outline"));
    QTest::mouseClick(page->passwordVisibility(), Qt::LeftButton);
    EXPECT_FALSE(password->obscure());
    EXPECT_EQ(page->passwordVisibility()->iconName(), QStringLiteral("eye-off-outline"));
    // displayText() is what the line edit draws, so it equals the typed text only while the field
    // is not masked.
    EXPECT_EQ(password->input()->displayText(), QStringLiteral("secret"));
    QTest::mouseClick(page->passwordVisibility(), Qt::LeftButton);
    EXPECT_TRUE(password->obscure());
    EXPECT_EQ(page->passwordVisibility()->toolTip(), QStringLiteral("Password"));
}

TEST_F(AuthViews, SocialTilesAnnounceTheFeatureInTheCurrentLanguage) {
    LoginScreen *page = startApp();
    // The list is fetched once and used in both languages, so the tiles have to survive the locale
    // change as the same objects.
    const QList<SocialTile *> tiles = page->socialRow()->tiles();
    ASSERT_EQ(tiles.size(), 4);
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("fa")}) {
        test::waitFor(locale()->setLocale(language));
        for (SocialTile *tile : tiles) {
            QTest::mouseClick(tile, Qt::LeftButton);
            AuthComingSoonDialog *dialog = nullptr;
            ASSERT_TRUE(test::waitUntil(
                [&] {
                    // Looked up afresh on each poll, since the dialog may be created only after
                    // the click returns. Being in the widget tree is not enough: it must also
                    // count as open before its texts are read and its button is pressed.
                    dialog = root->findChild<AuthComingSoonDialog *>();
                    return dialog != nullptr && AppDialog::isOpen(dialog);
                },
                3000));
            const AppLocalizations &texts = lookupAppLocalizations(language);
            EXPECT_EQ(dialog->title()->text(), texts.pick(kComingSoonTitle));
            EXPECT_EQ(dialog->message()->text(), texts.pick(kComingSoonText));
            EXPECT_EQ(dialog->okButton()->label(), texts.pick(kComingSoonAction));
            QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
            // Waits until the dialog has left the tree. Otherwise the search for the next tile
            // could find this closing dialog and press its button again.
            ASSERT_TRUE(
                test::waitUntil([&] { return root->findChild<AuthComingSoonDialog *>() == nullptr; }, 3000));
        }
    }
}

// Clicks the links directly rather than through openRegistration() and openPasswordReset(),
// because those end the transition before it can be seen running. All cases share one sign-in
// page, so going back must leave it fit for the next case.
TEST_F(AuthViews, TheLinksOpenTheirPagesWithTheSignInTransition) {
    struct Case {
        const char *name;
        QString identifier;
        bool registration;
        // The reset page takes over the identifier only when it is an address, and trims it: the
        // surrounding spaces go, and "demo" leaves the field empty.
        QString email; // the reset page's e-mail field
    };
    const QList<Case> cases{
        {"reset with an address", QStringLiteral("  someone@zelmo.test "), false,
         QStringLiteral("someone@zelmo.test")},
        {"reset with a username", QStringLiteral("demo"), false, QString()},
        {"registration", QStringLiteral("demo"), true, QString()},
    };
    LoginScreen *page = startApp();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page->identifierField()->setText(c.identifier);
        QTest::mouseClick(c.registration ? static_cast<QWidget *>(page->footer()->link())
                                         : page->forgotPasswordButton(),
                          Qt::LeftButton);
        // The navigator reports the new page as its top as soon as the click is handled, while the
        // transition is still running.
        QWidget *opened = root->navigator()->top();
        ASSERT_NE(opened, page);
        EXPECT_TRUE(root->navigator()->animating()) << "both pages move";
        endTransition();
        EXPECT_EQ(opened->pos(), QPoint(0, 0));
        // Both pages' back controls are held through their common button class, so the return trip
        // is written once.
        QAbstractButton *back = nullptr;
        if (c.registration) {
            auto *registration = qobject_cast<RegisterScreen *>(opened);
            ASSERT_NE(registration, nullptr);
            back = registration->footer()->link();
        } else {
            auto *reset = qobject_cast<ForgotPasswordScreen *>(opened);
            ASSERT_NE(reset, nullptr);
            EXPECT_EQ(reset->emailField()->text(), c.email);
            back = reset->backLink();
        }
        QTest::mouseClick(back, Qt::LeftButton);
        endTransition();
        EXPECT_EQ(root->navigator()->top(), page);
        // The transition moves the sign-in page too, so it has to be back at the origin and not
        // only on top.
        EXPECT_EQ(page->pos(), QPoint(0, 0));
        // Compared with the untrimmed entry: the trimming is done for the reset page and leaves
        // this field alone.
        EXPECT_EQ(page->identifierField()->text(), c.identifier) << "the page kept its entries";
    }
}

TEST_F(AuthViews, PagesStayDarkAndFollowOnlyTheAccent) {
    LoginScreen *page = startApp();
    ThemeController *theme = ThemeScope::of(root.get());
    struct Case {
        AppAccent accent;
        // Packed as alpha, red, green and blue, so the leading FF means fully opaque.
        QRgb colour;
    };
    // Light mode is set first and stays on for the whole test, so the accent checks and the
    // picture below are both made under it.
    test::waitFor(theme->setMode(AppThemeMode::light));
    for (const Case c : {Case{AppAccent::ruby, 0xFFE23A3F}, Case{AppAccent::ocean, 0xFF3B82F6},
                         Case{AppAccent::violet, 0xFF9B6CFF}, Case{AppAccent::emerald, 0xFF20B981},
                         Case{AppAccent::amber, 0xFFF0A030}}) {
        test::waitFor(theme->setAccent(c.accent));
        // Despite its name, accentRed() returns the current accent: under ocean it is the blue
        // 0xFF3B82F6.
        EXPECT_EQ(auth_palette::accentRed().rgba(), c.colour);
        EXPECT_EQ(page->signInButton()->fillColour().rgba(), c.colour);
    }
    // Light mode or not, the page's corner is the dark page colour.
    test::runFor(300);
    const QImage picture = page->grab().toImage();
    // Lightness runs from 0 to 255, so below 20 is close to black. The pixel lies four in from the
    // left edge, near the bottom.
    EXPECT_LT(picture.pixelColor(4, picture.height() - 4).lightness(), 20);
}

TEST_F(AuthViews, ABusyButtonShowsOnlyTheSpinnerAndIgnoresPresses) {
    int presses = 0;
    AuthPrimaryButton button([&] { ++presses; }, true);
    button.resize(360, AuthPrimaryButton::kHeight);
    button.setLabel(QStringLiteral("Log In"));
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(button.arrowPointsRight());
    // The idle picture has to be taken before setBusy(), as it is the reference for the
    // comparisons below.
    const QImage idle = button.grab().toImage();
    button.setBusy(true);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::keyClick(&button, Qt::Key_Space);
    // The count stays at the one press made while idle, so neither the click nor the Space key got
    // through.
    EXPECT_EQ(presses, 1);
    // Busy: no white arrow circle at the trailing end, and a dimmed fill.
    const QImage busy = button.grab().toImage();
    // This is x = 325, inside the white circle of the left-to-right layout. Changing the button's
    // width or the circle's size or margin moves the circle and makes this point wrong.
    const QPoint arrowCircle(360 - 10 - 17 - 8, AuthPrimaryButton::kHeight / 2);
    EXPECT_GT(idle.pixelColor(arrowCircle).lightness(), 240);
    EXPECT_LT(busy.pixelColor(arrowCircle).lightness(), 200);
    // The point (20, 20) lies on the plain fill near the leading end, away from the arrow circle,
    // so it measures the dimming alone.
    EXPECT_LT(busy.pixelColor(20, 20).lightness(), idle.pixelColor(20, 20).lightness());
    // The direction changes only after both pictures are taken, because the sampled points assume
    // left to right.
    button.setLayoutDirection(Qt::RightToLeft);
    EXPECT_FALSE(button.arrowPointsRight());
}
