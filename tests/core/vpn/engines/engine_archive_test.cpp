/*
 * Checks how release archives are unpacked into an engine folder. Each test builds a zip from a
 * list of entries, extracts it through the fixture and compares the returned names with the files
 * found on disk. Two ways of selecting are covered: one writes every entry whose last path part is
 * a wanted name, the other only the first entry ending in it. An entry's path serves for matching
 * alone and never decides where the file goes. Failures arrive as AppError.
 */
#include "core/common/app_error.h"
#include "core/vpn/engine_archive.h"

#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// The wanted names are in lower case; entries match them in any case and are written under these
// spellings.
const QStringList kXrayNames = {QStringLiteral("xray.exe"), QStringLiteral("wintun.dll"),
                                QStringLiteral("geoip.dat"), QStringLiteral("geosite.dat")};
const QStringList kSingboxNames = {QStringLiteral("sing-box.exe")};

class EngineArchiveTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The folder is only named here. The extraction has to create it, and
        // UnwritableFolderFails needs the path free to put a regular file there.
        folder = localAppData() + QStringLiteral("/ZelmoVPN/xray");
        archivePath = tempFolder() + QStringLiteral("/archive.zip");
    }
    void TearDown() override {
        // The archive lies outside the engine folder and lacks the "zelmovpn_" prefix of the
        // engines' own temporary files, so it is removed here.
        QFile::remove(archivePath);
        EngineFixture::TearDown();
    }

    // Returns the names in the order the entries were written, with a name repeated if it was
    // written twice.
    QStringList extract(const QList<zip_archive::Entry> &entries, EngineArchive::Selection selection,
                        const QStringList &names) {
        writeFile(archivePath, zip_archive::build(entries));
        return EngineArchive::extract(archivePath, folder, selection, names);
    }

    QStringList folderEntries() const {
        // Hidden files are listed too, so that a stray one shows up. A folder that does not exist
        // gives an empty list.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString folder;
    QString archivePath;
};

} // namespace

TEST_F(EngineArchiveTest, SelectsByLastPathPartAndWritesTheLowerCasedName) {
    // The entries cover both kinds of slash and mixed case. "xray.exe.txt" is left out because the
    // whole last part must match, and "geosite.dat/" because it is a directory, though its name is
    // a wanted one.
    const QStringList written = extract(
        {
            {QStringLiteral("Xray-windows-64/"), {}, true},
            {QStringLiteral("Xray-windows-64/XRAY.EXE"), "engine"},
            {QStringLiteral("Xray-windows-64\\bin\\WinTun.DLL"), "wintun"},
            {QStringLiteral("geoip.dat"), {}},
            {QStringLiteral("docs/xray.exe.txt"), "not the engine"},
            {QStringLiteral("geosite.dat/"), {}, true},
        },
        EngineArchive::Selection::byLastPathPart, kXrayNames);
    // The returned list follows the archive's order, while folderEntries() sorts by name, hence
    // the two different lists.
    EXPECT_EQ(written, (QStringList{"xray.exe", "wintun.dll", "geoip.dat"}));
    EXPECT_EQ(folderEntries(), (QStringList{"geoip.dat", "wintun.dll", "xray.exe"}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/xray.exe")), "engine");
    EXPECT_EQ(readFile(folder + QStringLiteral("/wintun.dll")), "wintun");
    // An entry without data is written empty.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/geoip.dat")).isFile());
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/geoip.dat")).size(), 0);
    // The engine is started as a program, so its file must be executable for the owner.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/xray.exe")).permissions() & QFileDevice::ExeOwner);
}

TEST_F(EngineArchiveTest, LaterEntryOfTheSameNameWins) {
    const QStringList written =
        extract({{QStringLiteral("a/xray.exe"), "first"}, {QStringLiteral("b/XRAY.exe"), "second"}},
                EngineArchive::Selection::byLastPathPart, kXrayNames);
    // Both entries are written to the same file, the second over the first, so the name is
    // reported twice.
    EXPECT_EQ(written, (QStringList{"xray.exe", "xray.exe"}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/xray.exe")), "second");
}

TEST_F(EngineArchiveTest, FirstEntryEndingInTheNameIsTheOnlyOneWritten) {
    // The directory entry comes first but does not end in the name, so it is passed over. The
    // search stops at "SING-BOX.EXE", and the third entry never replaces it.
    const QStringList written = extract(
        {
            {QStringLiteral("sing-box-1.13.16-windows-amd64/"), {}, true},
            {QStringLiteral("sing-box-1.13.16-windows-amd64/SING-BOX.EXE"), "first"},
            {QStringLiteral("other/sing-box.exe"), "second"},
        },
        EngineArchive::Selection::firstEndingWith, kSingboxNames);
    EXPECT_EQ(written, (QStringList{"sing-box.exe"}));
    EXPECT_EQ(folderEntries(), (QStringList{"sing-box.exe"}));
    EXPECT_EQ(readFile(folder + QStringLiteral("/sing-box.exe")), "first");
}

TEST_F(EngineArchiveTest, HostileEntryNamesNeverWriteOutsideTheFolder) {
    // This path lies directly in the test root, so a file written there would also show in the
    // comparison of the two listings.
    const QString absolute = QFileInfo(localAppData()).absolutePath() + QStringLiteral("/absolute-evil.exe");
    const QMap<QString, QString> before = filesUnderTestRoot();
    struct Case {
        const char *name;
        EngineArchive::Selection selection;
        QStringList names;
        QList<zip_archive::Entry> entries;
        QStringList expectedFiles;
    };
    // "../../../../xray.exe" and "/wintun.dll" end in wanted names, so they are written, but
    // straight into the folder. The evil names match nothing and are skipped.
    const QList<Case> cases = {
        {"xray",
         EngineArchive::Selection::byLastPathPart,
         kXrayNames,
         {
             {QStringLiteral("../../evil.exe"), "evil"},
             {QStringLiteral("..\\..\\evil.dll"), "evil"},
             {absolute, "evil"},
             {QStringLiteral("../../../../xray.exe"), "engine"},
             {QStringLiteral("/") + QStringLiteral("wintun.dll"), "wintun"},
         },
         {"wintun.dll", "xray.exe"}},
        {"sing-box",
         EngineArchive::Selection::firstEndingWith,
         kSingboxNames,
         {
             {QStringLiteral("../../evil.exe"), "evil"},
             {QStringLiteral("../../../sing-box.exe"), "engine"},
         },
         {"sing-box.exe"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases use the same folder, and files of the first would otherwise appear in the
        // second's listing.
        QDir(folder).removeRecursively();
        extract(c.entries, c.selection, c.names);
        EXPECT_EQ(folderEntries(), c.expectedFiles);
        QMap<QString, QString> after = filesUnderTestRoot();
        // The archive was written after the first listing was taken, so it is taken out of the
        // second, as are the expected engine files. Whatever else is new, missing or changed makes
        // the maps differ.
        after.remove(QDir(QFileInfo(localAppData()).absolutePath()).relativeFilePath(archivePath));
        for (const QString &name : c.expectedFiles)
            after.remove(QStringLiteral("localappdata/ZelmoVPN/xray/") + name);
        QMap<QString, QString> expected = before;
        EXPECT_EQ(after, expected);
        EXPECT_FALSE(QFileInfo::exists(absolute));
    }
}

TEST_F(EngineArchiveTest, NotAZipFailsAndWritesNothing) {
    // The last two are the edge cases: a file of no bytes, and one that has the first four bytes
    // of a zip entry and then ends.
    const QList<QByteArray> notZips = {"this is not a zip archive", QByteArray(),
                                       QByteArray("PK\x03\x04", 4)};
    for (const QByteArray &bytes : notZips) {
        SCOPED_TRACE(bytes.toStdString());
        writeFile(archivePath, bytes);
        EXPECT_THROW(
            EngineArchive::extract(archivePath, folder, EngineArchive::Selection::byLastPathPart, kXrayNames),
            AppError);
        EXPECT_TRUE(folderEntries().isEmpty());
    }
}

TEST_F(EngineArchiveTest, UnwritableFolderFails) {
    // A regular file where the folder belongs: even root cannot create it.
    writeFile(folder, "in the way");
    // The message is checked as well as the type, to show that the failure comes from creating the
    // folder and not from a later step.
    try {
        extract({{QStringLiteral("xray.exe"), "engine"}}, EngineArchive::Selection::byLastPathPart,
                kXrayNames);
        FAIL() << "no failure";
    } catch (const AppError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Cannot create the folder"))) << error.what();
    }
}
