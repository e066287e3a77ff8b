// The single-instance folder: made for this user alone, and refused when someone else could have
// planted it.
#include "host/linux/single_instance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Claims the single-instance folder in different states and checks the answer, the reported
// problem and what is left on disk. A usable folder is a real directory, owned by this user, with
// mode 0700; a missing one is created that way. The two results are read together: false with no
// problem means another instance holds the lock, while true with a problem means the folder was
// refused and the app starts unguarded.
constexpr uid_t kOtherUser = 54321;

mode_t modeOf(const QString &path) {
    struct stat status {};
    // Uses lstat, so a link would report its own mode rather than that of its target.
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0) << path.toStdString();
    return status.st_mode & 07777;
}

TEST(SingleInstanceFolder, AMissingFolderIsMadeForThisUserAloneAndGuardsOneInstance) {
    QTemporaryDir root;
    const QString folder = root.filePath("zelmovpn-host-test");
    SingleInstance first(folder);
    ASSERT_TRUE(first.claim(0));
    EXPECT_TRUE(first.problem().isEmpty()) << first.problem().toStdString();
    EXPECT_EQ(modeOf(folder), mode_t(0700));
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("ZelmoVPN.SingleInstance.lock")));

    SingleInstance second(folder);
    EXPECT_FALSE(second.claim(0)) << "the first instance holds it";
    EXPECT_TRUE(second.problem().isEmpty());
}

TEST(SingleInstanceFolder, APlantedFolderIsRefusedAndNothingGoesIntoIt) {
    struct Case {
        const char *what;
        mode_t mode;
        bool otherOwner;
        const char *says;
    };
    // Ownership is judged before the mode: the last row fails on both counts, yet the message
    // names only the owner.
    const Case cases[] = {
        {"open to everyone", 0777, false, "is open to other users (mode 777, expected 700)"},
        {"readable by the group", 0750, false, "is open to other users (mode 750, expected 700)"},
        {"another user's", 0700, true, "belongs to another user (uid 54321)"},
        {"another user's and open", 0777, true, "belongs to another user (uid 54321)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir root;
        const QString folder = root.filePath("zelmovpn-host-planted");
        ASSERT_TRUE(QDir().mkdir(folder));
        // The umask trims the mode that mkdir gives, so 0777 has to be set explicitly.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.mode), 0);
        // Changing the owner needs root. Without it the skip ends the whole test at the third row,
        // after the first two have been checked.
        if (c.otherOwner && ::chown(QFile::encodeName(folder).constData(), kOtherUser, kOtherUser) != 0)
            GTEST_SKIP() << "only root can plant another user's folder here";

        SingleInstance instance(folder);
        EXPECT_TRUE(instance.claim(0)) << "the start goes on, without the guard";
        EXPECT_EQ(instance.problem(), "not using the single-instance folder: " + folder + " " + c.says);
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            << "no lock and no socket in a folder someone else controls";
        EXPECT_EQ(modeOf(folder), c.mode) << "left as it was";
    }
}

TEST(SingleInstanceFolder, ALinkInThePlaceOfTheFolderIsRefused) {
    QTemporaryDir root;
    const QString target = root.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkdir(target));
    // The target would pass on its own, being this user's and mode 0700, so only the link can be
    // the reason for the refusal.
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0700), 0);
    const QString folder = root.filePath("zelmovpn-host-link");
    ASSERT_TRUE(QFile::link(target, folder));

    SingleInstance instance(folder);
    EXPECT_TRUE(instance.claim(0));
    EXPECT_EQ(instance.problem(), "not using the single-instance folder: " + folder + " is not a folder");
    // Looks in the target, since anything written through the link would land there.
    EXPECT_TRUE(QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

} // namespace
