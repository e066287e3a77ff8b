/*
 * Covers the two controllers that load, change and store the look and the language, together with
 * the process-wide AppColors and AppFonts they drive. The two changes run in different orders: a
 * theme change sets the colours, writes, then notifies, while a language change sets the font,
 * notifies, then writes. A failed write therefore leaves theme listeners uninformed but language
 * listeners already told. Further tests delete the controllers while a read or a write is under
 * way. As colours and fonts are shared state, tests that depend on a starting look set it
 * themselves.
 */
#include "app_shell_fixture.h"
#include "support/held_thread_pool.h"
#include "support/task_failure.h"
#include "support/undeletable_entries.h"
#include "ui/app_colors.h"
#include "ui/app_fonts.h"
#include "ui/locale_controller.h"
#include "ui/theme_controller.h"

#include <QSignalSpy>

using ThemeAndLocale = AppShellTest;

// Dark and ruby are the defaults. Names must match exactly, so "Light" with a capital falls back
// to dark, and a value of the wrong JSON type or a file that is not JSON ends the same way without
// an error.
TEST_F(ThemeAndLocale, StoredThemeLoadsWithUnknownValuesAsDefaults) {
    struct Case {
        QByteArray prefs;
        AppThemeMode mode;
        AppAccent accent;
    };
    const std::vector<Case> cases{
        {R"({"theme":"light","accentTheme":"amber"})", AppThemeMode::light, AppAccent::amber},
        {R"({"theme":"dark","accentTheme":"ocean"})", AppThemeMode::dark, AppAccent::ocean},
        {R"({"accentTheme":"gold"})", AppThemeMode::dark, AppAccent::ruby},
        {R"({"theme":"Light","accentTheme":""})", AppThemeMode::dark, AppAccent::ruby},
        {R"({"theme":5,"accentTheme":["violet"]})", AppThemeMode::dark, AppAccent::ruby},
        {"not json", AppThemeMode::dark, AppAccent::ruby},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefs.toStdString());
        writePreferences(c.prefs);
        // Starts from the opposite of the expected mode, so the check after load() can pass only
        // if load() really set the colours.
        AppColors::setDark(c.mode != AppThemeMode::dark);
        ThemeController theme;
        QSignalSpy changed(&theme, &ThemeController::changed);
        test::waitFor(theme.load());
        EXPECT_EQ(theme.mode(), c.mode);
        EXPECT_EQ(theme.accent(), c.accent);
        EXPECT_EQ(AppColors::isDark(), c.mode == AppThemeMode::dark);
        EXPECT_EQ(AppColors::accent(), c.accent);
        EXPECT_EQ(changed.count(), 0) << "load runs before any page exists";
    }
}

TEST_F(ThemeAndLocale, ThemeChangeWritesBeforeItNotifiesAndAnUnchangedOneDoesNothing) {
    ThemeController theme;
    // Holds the file's content at the moment of the signal. Had the signal come before the write,
    // the new value would be absent here.
    QByteArray storedWhenNotified;
    QObject::connect(&theme, &ThemeController::changed, [&] { storedWhenNotified = preferences(); });

    // Ruby and dark are what a new controller already holds, so both calls must return without
    // touching the file.
    test::waitFor(theme.setAccent(AppAccent::ruby));
    test::waitFor(theme.setMode(AppThemeMode::dark));
    EXPECT_TRUE(preferences().isEmpty()) << "nothing changed, nothing written";
    EXPECT_TRUE(storedWhenNotified.isEmpty());

    test::waitFor(theme.setAccent(AppAccent::emerald));
    EXPECT_TRUE(storedWhenNotified.contains(R"("accentTheme":"emerald")"))
        << storedWhenNotified.toStdString();
    test::waitFor(theme.setMode(AppThemeMode::light));
    EXPECT_TRUE(storedWhenNotified.contains(R"("theme":"light")")) << storedWhenNotified.toStdString();
    EXPECT_FALSE(AppColors::isDark());
    EXPECT_EQ(AppColors::accent(), AppAccent::emerald);
}

TEST_F(ThemeAndLocale, FailedThemeWriteReachesTheCallerWithTheColoursAlreadyChanged) {
    writePreferences("{}");
    // Taken after the test's own write, which needs the folder unlocked.
    UndeletableEntries locked(dataFolder());
    // Where the lock has no effect the write would succeed, and the expected exception would never
    // come.
    if (!locked.isEffective())
        GTEST_SKIP() << "this file system lets the folder change anyway";
    ThemeController theme;
    QSignalSpy changed(&theme, &ThemeController::changed);
    // Waits for the task, takes the exception it ended with and throws it again here, so its type
    // can be checked.
    EXPECT_THROW(test::rethrow(test::failureOf(theme.setAccent(AppAccent::violet))), AppError);
    EXPECT_EQ(AppColors::accent(), AppAccent::violet);
    EXPECT_EQ(theme.accent(), AppAccent::violet);
    // The signal follows the write, so a failed write means no signal even though the colours have
    // changed.
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ThemeAndLocale, AccentAndModeColours) {
    AppColors::setDark(false);
    AppColors::setAccent(AppAccent::amber);
    EXPECT_EQ(accentRed().rgba(), 0xFFB86A08u);
    // rgb() leaves the alpha out, so this compares the shade alone: the soft accent is the same
    // colour made more transparent.
    EXPECT_EQ(accentSoft().rgb(), accentRed().rgb());
    // The tolerance leaves room for an alpha stored in 255ths: 0.10 × 255 = 25.5, and 26 / 255 is
    // about 0.102.
    EXPECT_NEAR(accentSoft().alphaF(), 0.10, 0.005);
    AppColors::setDark(true);
    EXPECT_EQ(accentRed().rgba(), 0xFFF0A030u);
    EXPECT_NEAR(accentSoft().alphaF(), 0.13, 0.005);
    // 42 % of the way to black: 0xF0 * 0.58 = 139.2.
    EXPECT_NEAR(accentRedDark().red(), 139, 1);
    EXPECT_EQ(mapLand().rgba(), 0xFF212127u);

    EXPECT_DOUBLE_EQ(leading(1.5), 1.5);
    EXPECT_DOUBLE_EQ(tracking(0.2), 0.2);
    // The Persian font changes the metrics: leading grows by 1.08 (1.5 becomes 1.62), and tracking
    // drops to zero, as extra spacing would pull joined letters apart. A size of 20 becomes 21.4
    // and is rounded to 21, while the brand font stays Inter.
    AppFonts::setActive(AppFonts::vazirmatn);
    EXPECT_NEAR(leading(1.5), 1.62, 1e-9);
    EXPECT_DOUBLE_EQ(tracking(0.2), 0);
    EXPECT_DOUBLE_EQ(AppFonts::textScale(), 1.07);
    EXPECT_EQ(AppFonts::font(20).pixelSize(), 21);
    EXPECT_EQ(AppFonts::brand(20).family(), AppFonts::inter);
}

// Anything but a supported language name gives English, including an empty file and a number in
// place of a string.
TEST_F(ThemeAndLocale, StoredLanguageLoadsAndSetsTheFont) {
    const std::vector<std::pair<QByteArray, QString>> cases{
        {R"({"locale":"fa"})", "fa"},
        {R"({"locale":"de"})", "en"},
        {R"({"locale":""})", "en"},
        {R"({"locale":7})", "en"},
        {"", "en"},
    };
    for (const auto &[prefs, expected] : cases) {
        SCOPED_TRACE(prefs.toStdString());
        writePreferences(prefs);
        LocaleController locale;
        QSignalSpy changed(&locale, &LocaleController::changed);
        test::waitFor(locale.load());
        EXPECT_EQ(locale.locale(), expected);
        EXPECT_EQ(AppFonts::active(), expected == "fa" ? AppFonts::vazirmatn : AppFonts::inter);
        // Unlike the theme, loading the language always notifies in these cases, even when the
        // result is the default.
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(ThemeAndLocale, LanguageChangeSwitchesTheFontThenNotifiesThenWrites) {
    LocaleController locale;
    QString fontWhenNotified;
    // A marker no file could hold here: it tells "never notified" apart from "notified while the
    // file was empty".
    QByteArray storedWhenNotified = "unset";
    QObject::connect(&locale, &LocaleController::changed, [&] {
        fontWhenNotified = AppFonts::active();
        storedWhenNotified = preferences();
    });
    test::waitFor(locale.setLocale(QStringLiteral("en")));
    EXPECT_EQ(storedWhenNotified, "unset") << "the same language neither notifies nor writes";
    EXPECT_TRUE(preferences().isEmpty());

    test::waitFor(locale.setLocale(QStringLiteral("fa")));
    EXPECT_EQ(fontWhenNotified, AppFonts::vazirmatn);
    EXPECT_FALSE(storedWhenNotified.contains("fa")) << "listeners hear of it before the write";
    EXPECT_TRUE(preferences().contains(R"("locale":"fa")"));

    test::waitFor(locale.setLocale(QStringLiteral("en")));
    EXPECT_EQ(fontWhenNotified, AppFonts::inter);
}

TEST_F(ThemeAndLocale, FailedLanguageWriteKeepsTheLanguageForThisRun) {
    writePreferences("{}");
    UndeletableEntries locked(dataFolder());
    if (!locked.isEffective())
        GTEST_SKIP() << "this file system lets the folder change anyway";
    LocaleController locale;
    QSignalSpy changed(&locale, &LocaleController::changed);
    EXPECT_THROW(test::rethrow(test::failureOf(locale.setLocale(QStringLiteral("fa")))), AppError);
    EXPECT_EQ(locale.locale(), "fa");
    EXPECT_EQ(AppFonts::active(), AppFonts::vazirmatn);
    // The signal went out before the write was tried, so the failure cannot take it back. The
    // caller learns of it only through the exception.
    EXPECT_EQ(changed.count(), 1);
}

// A controller that goes while the preferences file answers (one that an earlier start-up left
// behind) changes nothing when the answer comes: the look and the font stay what they are.
TEST_F(ThemeAndLocale, AControllerGoneWhileItReadsChangesNothingAfterwards) {
    // Every stored value differs from the look set below, so a late answer that was still applied
    // would show in one of the final checks.
    writePreferences(R"({"theme":"light","accentTheme":"amber","locale":"fa"})");
    AppColors::setDark(true);
    AppColors::setAccent(AppAccent::ruby);
    AppFonts::setActive(AppFonts::inter);
    // The file is read on the thread pool: held, the reads are surely still on their way when
    // the controllers go.
    HeldThreadPool pool;
    ASSERT_TRUE(pool.isHeld());
    auto *theme = new ThemeController;
    QCoro::Task<void> loadingTheme = theme->load();
    auto *locale = new LocaleController;
    QCoro::Task<void> loadingLocale = locale->load();
    // Confirms that both loads are suspended in their reads. If one had finished already, deleting
    // its controller would test nothing.
    ASSERT_FALSE(loadingTheme.isReady());
    ASSERT_FALSE(loadingLocale.isReady());
    delete theme;
    delete locale;
    // Must come before the waits, which could not end while the reads are held.
    pool.letGo();
    // The tasks outlive their controllers and are waited for to the end, so a resumed coroutine
    // that touched a deleted one would do so inside this test.
    test::waitFor(std::move(loadingTheme));
    test::waitFor(std::move(loadingLocale));
    EXPECT_TRUE(AppColors::isDark());
    EXPECT_EQ(AppColors::accent(), AppAccent::ruby);
    EXPECT_EQ(AppFonts::active(), AppFonts::inter);
}

// A choice made just before the controller goes is still written, and nobody hears of it.
TEST_F(ThemeAndLocale, AControllerGoneWhileItWritesStillStoresTheChoice) {
    writePreferences("{}");
    auto *theme = new ThemeController;
    auto *locale = new LocaleController;
    int notified = 0;
    QObject::connect(theme, &ThemeController::changed, [&] { ++notified; });
    QObject::connect(locale, &LocaleController::changed, [&] { ++notified; });
    // All three changes are under way at once and share one file. The checks at the end need every
    // value present, so a write that put back an older copy of the file would lose one and fail.
    QCoro::Task<void> writingMode = theme->setMode(AppThemeMode::light);
    QCoro::Task<void> writingAccent = theme->setAccent(AppAccent::amber);
    QCoro::Task<void> writingLocale = locale->setLocale(QStringLiteral("fa"));
    ASSERT_FALSE(writingMode.isReady());
    ASSERT_FALSE(writingAccent.isReady());
    EXPECT_EQ(notified, 1) << "the language is announced before its write";
    // No event loop has run since the calls, so the controllers go while their writes are pending.
    delete theme;
    delete locale;
    test::waitFor(std::move(writingMode));
    test::waitFor(std::move(writingAccent));
    test::waitFor(std::move(writingLocale));
    // The theme would have notified after its writes, but the sender is gone, so only the
    // language's early signal counts.
    EXPECT_EQ(notified, 1);
    const QByteArray stored = preferences();
    EXPECT_TRUE(stored.contains(R"("theme":"light")")) << stored.toStdString();
    EXPECT_TRUE(stored.contains(R"("accentTheme":"amber")")) << stored.toStdString();
    EXPECT_TRUE(stored.contains(R"("locale":"fa")")) << stored.toStdString();
}
