#include "core/device/device_id.h"

#include "core/common/app_error.h"

#include <gtest/gtest.h>

#include "support/stand_in_commands.h"
#include "support/task_failure.h"
#include "support/wait_for.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <optional>
#include <ostream>
#include <utility>

using namespace std::chrono_literals;

namespace {

// Worked out by hand (sha256sum) for the salt followed by this GUID.
const QString kGuid = QStringLiteral("4c4c4544-0042-3510-8052-b4c04f4e4a32");
// Kept as a literal instead of being computed here, so a change to the salt, the trimming or the
// letter case fails the tests.
const QString kGuidHardwareId =
    QStringLiteral("zelmo-hw-1158163a42f5e010e107e50caec9e87f1aac6719d454592954f2d69440e71c08");

// The prefix and 32 lower-case hex digits make 38 characters; the anchors refuse anything before
// or after them.
const QRegularExpression kGeneratedForm(QStringLiteral("^zelmo-[0-9a-f]{32}$"));

// reg.exe's answer to the query, as Windows prints it.
QString registryOutput(const QString &guid) {
    return QStringLiteral("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n"
                          "    MachineGuid    REG_SZ    %1\r\n\r\n")
        .arg(guid);
}

StandInRule registryRule() {
    return StandInRule::forProgram("reg.exe");
}

// An unreadable path gives a marker text, so a missing file or a folder is not mistaken for an
// empty file.
QByteArray readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

// Creates the parent folders first, and opening for writing empties an existing file. A failed
// ASSERT leaves this helper but not the test that called it.
void writeFile(const QString &path, const QByteArray &content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

// Gives each test an empty app data folder, cleared caches and a fixed host name. The temporary
// folder is a member, so it lasts until after TearDown and is then deleted with all that the test
// wrote.
class DeviceIdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_base.isValid());
        _savedAppData = qgetenv("APPDATA");
        qputenv("APPDATA", _base.path().toUtf8());
        // The caches are static and outlive a test: without this, an id from an earlier test would
        // be returned and the new folder never looked at.
        DeviceId::resetCachesForTesting();
        DeviceId::setHostNameForTesting(QStringLiteral("desk-01"));
    }

    void TearDown() override {
        DeviceId::resetCachesForTesting();
        // Takes the override away, so later tests in the same program see the system's host name
        // again.
        DeviceId::setHostNameForTesting(std::nullopt);
        qputenv("APPDATA", _savedAppData);
    }

    // The folder name is spelled out here instead of being asked from DeviceId, so a change of the
    // place on disk fails the tests.
    QString appDataPath() const { return _base.filePath(QStringLiteral("ZelmoVPN")); }
    QString idFilePath() const { return appDataPath() + QStringLiteral("/device_id"); }

    QTemporaryDir _base;
    QByteArray _savedAppData;
};

// --- The device id ---

TEST_F(DeviceIdTest, GeneratedIdsHaveTheirFormAndDiffer) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString id = DeviceId::_generate();
        EXPECT_TRUE(kGeneratedForm.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops duplicates: a single repeated id among the 200 would leave 199.
    EXPECT_EQ(seen.size(), 200);
}

TEST_F(DeviceIdTest, MissingFileGetsANewIdWrittenWithoutLineEnd) {
    ASSERT_FALSE(QFileInfo::exists(idFilePath()));

    const QString id = test::waitFor(DeviceId::get());
    EXPECT_TRUE(kGeneratedForm.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(readFile(idFilePath()), id.toUtf8());
    // Hidden files are listed too, so a leftover temporary file from the write would show up
    // beside device_id.
    EXPECT_EQ(QDir(appDataPath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("device_id")});

    // A later process reads the same id back.
    DeviceId::resetCachesForTesting();
    EXPECT_EQ(test::waitFor(DeviceId::get()), id);
    EXPECT_EQ(readFile(idFilePath()), id.toUtf8());
}

// One content of the id file and what get() must make of it. kept holds the text after trimming
// and decoding, which can differ from the bytes in content.
struct StoredCase {
    const char *label;
    QByteArray content;
    std::optional<QString> kept; // none: a new id replaces the content
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const StoredCase &c, std::ostream *os) {
    *os << c.label;
}

// Inherits the fixture, so every stored content starts with a fresh folder and empty caches.
class StoredDeviceIdTest : public DeviceIdTest, public ::testing::WithParamInterface<StoredCase> {};

// Both branches look at the file as well as the id: a kept id leaves the bytes as they were,
// blanks included, and a replaced one must be on disk exactly as returned.
TEST_P(StoredDeviceIdTest, StoredTextIsKeptOrReplaced) {
    const StoredCase &c = GetParam();
    writeFile(idFilePath(), c.content);

    const QString id = test::waitFor(DeviceId::get());
    if (c.kept) {
        EXPECT_EQ(id, *c.kept);
        EXPECT_EQ(readFile(idFilePath()), c.content); // read, never rewritten
    } else {
        EXPECT_TRUE(kGeneratedForm.match(id).hasMatch()) << id.toStdString();
        EXPECT_EQ(readFile(idFilePath()), id.toUtf8());
    }
}

// The limit is eight characters after trimming. "  1234567 \n" has eleven characters but seven
// once trimmed, so it is replaced, while "12345678" is kept. No particular form is required, and
// the last case shows that the bytes are read as UTF-8: c3 a9 becomes one character.
INSTANTIATE_TEST_SUITE_P(
    Contents, StoredDeviceIdTest,
    ::testing::Values(StoredCase{"three_characters", "abc", std::nullopt},
                      StoredCase{"empty", "", std::nullopt},
                      StoredCase{"only_blanks", "   \t      \r\n", std::nullopt},
                      StoredCase{"seven_after_trimming", "  1234567 \n", std::nullopt},
                      StoredCase{"exactly_eight", "12345678", QStringLiteral("12345678")},
                      StoredCase{"ten_with_blanks_around", "  abcdefghij \r\n", QStringLiteral("abcdefghij")},
                      StoredCase{"own_generated_form", "zelmo-0123456789abcdef0123456789abcdef",
                                 QStringLiteral("zelmo-0123456789abcdef0123456789abcdef")},
                      StoredCase{"any_other_form", "Legacy ID / 42 \xc3\xa9",
                                 QStringLiteral("Legacy ID / 42 \u00e9")}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(DeviceIdTest, IdIsReadOncePerProcess) {
    writeFile(idFilePath(), "first-device-id");
    EXPECT_EQ(test::waitFor(DeviceId::get()), QStringLiteral("first-device-id"));

    writeFile(idFilePath(), "second-device-id");
    // With the file gone, a second look at the disk would have to create a new one, which the
    // check for its absence would catch.
    QFile::remove(idFilePath());
    EXPECT_EQ(test::waitFor(DeviceId::get()), QStringLiteral("first-device-id"));
    EXPECT_FALSE(QFileInfo::exists(idFilePath())); // answered from memory, nothing written

    DeviceId::resetCachesForTesting();
    writeFile(idFilePath(), "second-device-id");
    EXPECT_EQ(test::waitFor(DeviceId::get()), QStringLiteral("second-device-id"));
}

// A regular file where the app data folder belongs: even root cannot create the folder.
TEST_F(DeviceIdTest, UnwritableAppDataFolderFailsAndKeepsNothing) {
    writeFile(appDataPath(), "in the way");
    StandInCommands commands;
    commands.add(registryRule().output(registryOutput(kGuid)));

    EXPECT_THROW(test::rethrow(test::failureOf(DeviceId::get())), AppError);
    // The registry would answer here, yet the payload fails as a whole: without a device id it is
    // not sent out with the remaining keys.
    EXPECT_THROW(test::rethrow(test::failureOf(DeviceId::apiPayload())), AppError);
    EXPECT_EQ(readFile(appDataPath()), "in the way");

    // Nothing was kept from the failed attempts: once the folder can be made, an id is written.
    ASSERT_TRUE(QFile::remove(appDataPath()));
    const QString id = test::waitFor(DeviceId::get());
    EXPECT_TRUE(kGeneratedForm.match(id).hasMatch());
    EXPECT_EQ(readFile(idFilePath()), id.toUtf8());
}

// A folder where the file belongs cannot be read as a file by anyone; the id there is not
// replaced on a read error.
TEST_F(DeviceIdTest, IdFileThatCannotBeReadFailsAndIsLeftAlone) {
    // Writing a file below device_id makes device_id itself a folder. The inner file then shows
    // whether anything was removed to make room for a new id.
    const QString inside = idFilePath() + QStringLiteral("/inside.txt");
    writeFile(inside, "kept");

    EXPECT_THROW(test::rethrow(test::failureOf(DeviceId::get())), AppError);
    EXPECT_TRUE(QFileInfo(idFilePath()).isDir());
    EXPECT_EQ(readFile(inside), "kept");
}

// --- The hardware id ---

TEST_F(DeviceIdTest, HardwareIdIsTheSaltedDigestOfTheTrimmedLowerCaseGuid) {
    EXPECT_EQ(DeviceId::hardwareIdFromMachineGuid(kGuid), kGuidHardwareId);
    // Upper case and surrounding blanks must not change the digest, or one machine could get two
    // hardware ids. The check after it changes the last digit from 2 to 3 and expects another
    // digest.
    EXPECT_EQ(DeviceId::hardwareIdFromMachineGuid(QStringLiteral("  ") + kGuid.toUpper() +
                                                  QStringLiteral("\t\r\n")),
              kGuidHardwareId);
    EXPECT_NE(DeviceId::hardwareIdFromMachineGuid(QStringLiteral("4c4c4544-0042-3510-8052-b4c04f4e4a33")),
              kGuidHardwareId);
}

// One answer of the registry command, as exit code and printed text, with the hardware id it must
// lead to; no value means that none is found.
struct RegistryCase {
    const char *label;
    int exitCode;
    QString output;
    std::optional<QString> expected;
};

void PrintTo(const RegistryCase &c, std::ostream *os) {
    *os << c.label;
}

class RegistryAnswerTest : public DeviceIdTest, public ::testing::WithParamInterface<RegistryCase> {};

// Asks three times, twice directly and once through the payload, and expects a single run of the
// command. An answer without a GUID is kept just like a good one, so a failing query is not
// repeated for each payload.
TEST_P(RegistryAnswerTest, RegistryIsQueriedOnceAndItsAnswerKept) {
    const RegistryCase &c = GetParam();
    StandInCommands commands;
    commands.add(registryRule().exitCode(c.exitCode).output(c.output));

    EXPECT_EQ(test::waitFor(DeviceId::hardwareId()), c.expected);
    // The later calls of the same process answer from memory, whatever the first one found.
    EXPECT_EQ(test::waitFor(DeviceId::hardwareId()), c.expected);
    const Json payload = test::waitFor(DeviceId::apiPayload());
    EXPECT_EQ(payload.contains("hardwareId"), c.expected.has_value());

    const QList<StandInCall> calls = commands.calls("reg.exe");
    // An ASSERT, because the lines below read the first call and need it to exist.
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls.at(0).program, QStringLiteral("reg.exe"));
    EXPECT_EQ(calls.at(0).args,
              (QStringList{QStringLiteral("query"), QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Cryptography"),
                           QStringLiteral("/v"), QStringLiteral("MachineGuid")}));
}

// The value line is found by name and type in any letter case, with tabs or spaces between the
// columns. A GUID of seven characters is one too short. The failing query prints a perfectly good
// GUID, which shows that the exit code decides before the text does.
INSTANTIATE_TEST_SUITE_P(
    Answers, RegistryAnswerTest,
    ::testing::Values(
        RegistryCase{"lower_case_guid", 0, registryOutput(kGuid), kGuidHardwareId},
        RegistryCase{"upper_case_guid", 0, registryOutput(kGuid.toUpper()), kGuidHardwareId},
        RegistryCase{"tabs_and_trailing_blanks", 0,
                     QStringLiteral("MachineGuid\tREG_SZ\t%1   \r\n").arg(kGuid), kGuidHardwareId},
        RegistryCase{"names_in_other_case", 0, QStringLiteral("    machineguid    reg_sz    %1\n").arg(kGuid),
                     kGuidHardwareId},
        RegistryCase{"no_machine_guid_line", 0,
                     QStringLiteral("\r\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Cryptography\r\n\r\n"),
                     std::nullopt},
        RegistryCase{"empty_output", 0, QString(), std::nullopt},
        RegistryCase{"value_of_another_type", 0,
                     QStringLiteral("    MachineGuid    REG_BINARY    %1\r\n").arg(kGuid), std::nullopt},
        RegistryCase{"guid_of_seven_characters", 0, registryOutput(QStringLiteral("1234567")), std::nullopt},
        RegistryCase{"failing_query", 1, registryOutput(kGuid), std::nullopt}),
    [](const auto &info) { return std::string(info.param.label); });

// The lower bound of the length check, next to the seven characters refused above. The expected
// digest is made from the lower-case text, so the query path has to change the case too.
TEST_F(DeviceIdTest, GuidOfEightCharactersIsEnough) {
    StandInCommands commands;
    commands.add(registryRule().output(registryOutput(QStringLiteral("ABCDEFGH"))));
    EXPECT_EQ(test::waitFor(DeviceId::hardwareId()),
              DeviceId::hardwareIdFromMachineGuid(QStringLiteral("abcdefgh")));
}

TEST_F(DeviceIdTest, OutputThatIsNotUtf8NamesNoGuid) {
    const QByteArray valid = registryOutput(kGuid).toUtf8();
    EXPECT_EQ(DeviceId::_machineGuidFromOutput(valid), kGuid);
    // The bytes ff and fe never occur in UTF-8. The GUID line before them is intact, but the
    // output is refused as a whole.
    EXPECT_EQ(DeviceId::_machineGuidFromOutput(valid + "\xff\xfe"), std::nullopt);
}

TEST_F(DeviceIdTest, MissingRegistryCommandGivesNoneAndIsNotRetried) {
    StandInCommands commands;
    // Without the program the query cannot even start, which is a different path from a query that
    // runs and fails.
    ASSERT_TRUE(QFile::remove(commands.programPath(QStringLiteral("reg.exe"))));

    EXPECT_EQ(test::waitFor(DeviceId::hardwareId()), std::nullopt);
    Json payload = test::waitFor(DeviceId::apiPayload());
    EXPECT_FALSE(payload.contains("hardwareId"));

    // The command is back and would answer, but this process has had its one attempt.
    ASSERT_TRUE(QFile::link(QStringLiteral(ZELMO_TEST_BIN_DIR "/stand_in_command"),
                            commands.programPath(QStringLiteral("reg.exe"))));
    commands.add(registryRule().output(registryOutput(kGuid)));
    EXPECT_EQ(test::waitFor(DeviceId::hardwareId()), std::nullopt);
    payload = test::waitFor(DeviceId::apiPayload());
    EXPECT_FALSE(payload.contains("hardwareId"));
    // An empty call list shows that the answer came from memory; the result alone could also come
    // from a second failed attempt.
    EXPECT_TRUE(commands.calls("reg.exe").isEmpty());

    // The next process tries again.
    DeviceId::resetCachesForTesting();
    EXPECT_EQ(test::waitFor(DeviceId::hardwareId()), kGuidHardwareId);
    EXPECT_EQ(commands.calls("reg.exe").size(), 1);
}

TEST_F(DeviceIdTest, StuckRegistryQueryGivesNoneAfterItsTime) {
    StandInCommands commands;
    const int stuckMs = static_cast<int>((DeviceId::registryTimeout + 20s).count());
    commands.add(registryRule().delayMs(stuckMs).output(registryOutput(kGuid)));

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(test::waitFor(DeviceId::hardwareId()), std::nullopt);
    EXPECT_LT(timer.elapsed(), stuckMs);
    EXPECT_EQ(test::waitFor(DeviceId::hardwareId()), std::nullopt);
    // The attempt that ran out of time counts as the one attempt, so a later caller does not wait
    // through the limit again.
    EXPECT_EQ(commands.calls("reg.exe").size(), 1);
}

// --- The device name ---

struct NameCase {
    const char *label;
    QString hostName;
    QString expected;
};

void PrintTo(const NameCase &c, std::ostream *os) {
    *os << c.label;
}

class DeviceNameTest : public DeviceIdTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(DeviceNameTest, HostNameIsTrimmedDefaultedAndCut) {
    DeviceId::setHostNameForTesting(GetParam().hostName);
    EXPECT_EQ(DeviceId::_deviceName(), GetParam().expected);
}

// Ten digits ten times over: exactly the 100 characters a name may have.
const QString kHundred = QStringLiteral("0123456789").repeated(10);

// Trimming comes before the cut. In the last case 3 blanks, 100 characters and an x make 104;
// trimmed they are 101 and cut to the full hundred, whereas cutting first would leave 97. A name
// that is empty after trimming falls back to a fixed text.
INSTANTIATE_TEST_SUITE_P(
    HostNames, DeviceNameTest,
    ::testing::Values(
        NameCase{"plain", QStringLiteral("DESKTOP-7Q2K"), QStringLiteral("DESKTOP-7Q2K")},
        NameCase{"blanks_around", QStringLiteral(" \tDESKTOP-7Q2K \r\n"), QStringLiteral("DESKTOP-7Q2K")},
        NameCase{"empty", QString(), QStringLiteral("Windows PC")},
        NameCase{"only_blanks", QStringLiteral("   "), QStringLiteral("Windows PC")},
        NameCase{"exactly_one_hundred", kHundred, kHundred},
        NameCase{"one_hundred_and_fifty", kHundred + QStringLiteral("abcdefghij").repeated(5), kHundred},
        NameCase{"cut_after_trimming", QStringLiteral("   ") + kHundred + QStringLiteral("x"), kHundred}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(DeviceIdTest, SystemHostNameIsUsedWithoutTheSeam) {
    // Drops the name set by SetUp. The real name differs between machines, so what follows checks
    // its rules and not its value.
    DeviceId::setHostNameForTesting(std::nullopt);
    const QString name = DeviceId::_deviceName();
    EXPECT_FALSE(name.isEmpty());
    EXPECT_LE(name.size(), DeviceId::maxDeviceNameLength);
    EXPECT_EQ(name, name.trimmed());
}

// --- The payload ---

TEST_F(DeviceIdTest, PayloadHasItsKeysInOrder) {
    writeFile(idFilePath(), "zelmo-00112233445566778899aabbccddeeff");
    StandInCommands commands;
    commands.add(registryRule().output(registryOutput(kGuid.toUpper())));

    const Json payload = test::waitFor(DeviceId::apiPayload());
    // Compared as text because the order of the keys is part of the check. The GUID is given in
    // upper case and still yields the digest of the lower-case one.
    EXPECT_EQ(json::compact(payload),
              QStringLiteral(R"({"deviceId":"zelmo-00112233445566778899aabbccddeeff",)"
                             R"("hardwareId":"%1","deviceName":"desk-01","name":"desk-01",)"
                             R"("platform":"windows"})")
                  .arg(kGuidHardwareId));
}

TEST_F(DeviceIdTest, PayloadWithoutHardwareIdLeavesTheKeyOut) {
    writeFile(idFilePath(), "my-device-0001");
    StandInCommands commands;
    commands.add(registryRule().exitCode(1).errorOutput(
        QStringLiteral("ERROR: The system was unable to find the specified registry key or value.\r\n")));

    // The key is missing altogether, not null or empty, and the other keys keep their order.
    const Json payload = test::waitFor(DeviceId::apiPayload());
    EXPECT_EQ(
        json::compact(payload),
        QStringLiteral(
            R"({"deviceId":"my-device-0001","deviceName":"desk-01","name":"desk-01","platform":"windows"})"));
}

TEST_F(DeviceIdTest, PayloadCarriesTheFirstHundredCharactersOfALongHostName) {
    const QString hostName = kHundred + QStringLiteral("abcdefghij").repeated(5);
    ASSERT_EQ(hostName.size(), 150);
    DeviceId::setHostNameForTesting(hostName);
    StandInCommands commands;
    commands.add(registryRule().output(registryOutput(kGuid)));

    const Json payload = test::waitFor(DeviceId::apiPayload());
    EXPECT_EQ(payload.at("deviceName"), json::toStd(kHundred));
    EXPECT_EQ(payload.at("name"), json::toStd(kHundred));
}

TEST_F(DeviceIdTest, OverlappingPayloadsShareOneQueryAndOneId) {
    StandInCommands commands;
    // The delay keeps the first query open while the second payload is being asked for; with an
    // instant answer the two might not overlap.
    commands.add(registryRule().delayMs(300).output(registryOutput(kGuid)));

    auto both = []() -> QCoro::Task<std::pair<Json, Json>> {
        // Both tasks are created before either is awaited, so the second starts while the first
        // waits for the registry.
        QCoro::Task<Json> first = DeviceId::apiPayload();
        QCoro::Task<Json> second = DeviceId::apiPayload();
        Json a = co_await first;
        Json b = co_await second;
        co_return std::pair{std::move(a), std::move(b)};
    };
    const auto [a, b] = test::waitFor(both());
    // No id file exists at the start, so equal payloads also mean that both calls share one
    // generated id instead of each writing its own.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.value("hardwareId", std::string()), json::toStd(kGuidHardwareId));
    EXPECT_EQ(commands.calls("reg.exe").size(), 1);
}

} // namespace
