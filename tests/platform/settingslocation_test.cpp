#include "settingslocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A root with a build folder, an installed bin folder (also reached through
// a link, as /bin is on merged-/usr systems) and a few homes.
struct Folders {
    QTemporaryDir root;
    QString build = root.filePath(QStringLiteral("work/build/src/app"));
    QString bin = root.filePath(QStringLiteral("usr/bin"));
    QString linkedBin = root.filePath(QStringLiteral("bin"));
    QString home = root.filePath(QStringLiteral("home/ann"));
    QString xdg = root.filePath(QStringLiteral("xdg"));
    QString account = root.filePath(QStringLiteral("account"));

    Folders()
    {
        QDir().mkpath(build);
        QDir().mkpath(bin);
        QFile::link(QStringLiteral("usr/bin"), linkedBin);
    }
};

struct Row {
    const char *name;
    QString Folders::*executable;
    bool writable; // as access(2) says; root may write every folder
    std::optional<QString> xdgConfigHome;
    bool hasHome;
    QString expected; // under the root, or "" for the executable's folder
    bool homeOurs = true; // HOME belongs to the user the program runs as
    bool executableDirOurs = true;
};

TEST(SettingsLocation, BesideABuildOrPortableCopyElseInTheUsersConfigurationFolder)
{
    Folders f;
    const Row rows[] = {
        {"build folder", &Folders::build, true, std::nullopt, true, {}},
        {"build folder, XDG set: still beside it", &Folders::build, true, f.xdg, true, {}},
        {"portable copy in a folder the user may not write", &Folders::build, false, std::nullopt, true,
         QStringLiteral("home/ann/.config/bldc-config")},
        {"installed", &Folders::bin, false, std::nullopt, true, QStringLiteral("home/ann/.config/bldc-config")},
        {"installed, run as root: the bin folder is writable", &Folders::bin, true, std::nullopt, true,
         QStringLiteral("home/ann/.config/bldc-config")},
        {"installed, run through a link to its folder", &Folders::linkedBin, true, std::nullopt, true,
         QStringLiteral("home/ann/.config/bldc-config")},
        {"installed, XDG_CONFIG_HOME set", &Folders::bin, true, f.xdg, true, QStringLiteral("xdg/bldc-config")},
        {"installed, XDG_CONFIG_HOME empty", &Folders::bin, true, QString(), true,
         QStringLiteral("home/ann/.config/bldc-config")},
        {"installed, XDG_CONFIG_HOME relative: ignored", &Folders::bin, true, QStringLiteral("xdg"), true,
         QStringLiteral("home/ann/.config/bldc-config")},
        {"installed, no HOME: the account's home", &Folders::bin, true, std::nullopt, false,
         QStringLiteral("account/.config/bldc-config")},
        {"installed, another user's HOME kept (sudo -E)", &Folders::bin, true, std::nullopt, true,
         QStringLiteral("account/.config/bldc-config"), false},
        {"installed, another user's HOME and XDG_CONFIG_HOME kept", &Folders::bin, true, f.xdg, true,
         QStringLiteral("account/.config/bldc-config"), false},
        {"another user's build folder, run as root", &Folders::build, true, std::nullopt, true,
         QStringLiteral("account/.config/bldc-config"), false, false},
        {"build folder of another user, own HOME", &Folders::build, true, std::nullopt, true,
         QStringLiteral("home/ann/.config/bldc-config"), true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        SettingsLocationInputs in;
        in.executableDir = f.*r.executable;
        in.installBinDir = f.bin;
        if (r.xdgConfigHome)
            in.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), *r.xdgConfigHome);
        if (r.hasHome)
            in.environment.insert(QStringLiteral("HOME"), f.home);
        in.accountHome = f.account;
        in.ownedByUser = [&](const QString &folder) {
            if (folder == f.home)
                return r.homeOurs;
            return folder != in.executableDir || r.executableDirOurs;
        };
        QStringList asked;
        in.folderWritable = [&](const QString &folder) {
            asked.append(folder);
            return r.writable;
        };
        const SettingsLocation where = settingsLocation(in);
        if (r.expected.isEmpty()) {
            EXPECT_EQ(where.folder, in.executableDir);
            EXPECT_FALSE(where.perUser);
        } else {
            EXPECT_EQ(where.folder, f.root.filePath(r.expected));
            EXPECT_TRUE(where.perUser);
        }
        for (const QString &folder : asked)
            EXPECT_EQ(folder, in.executableDir); // only its own folder decides
    }
}

// The environment of the process, put back as it was.
class EnvironmentVariable {
public:
    EnvironmentVariable(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~EnvironmentVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

// The program's own inputs: the prefix it was built for, its environment
// and access(2). Whoever runs the tests, root too, an installed copy
// keeps isp.ini in the configuration folder and never in the bin folder.
TEST(SettingsLocation, TheProgramsInputsPutAnInstalledCopyInTheConfigurationFolder)
{
    QTemporaryDir dir;
    const EnvironmentVariable xdg("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cfg"))));
    const QString installed = programSettingsInputs().installBinDir;
    ASSERT_FALSE(installed.isEmpty());
    const SettingsLocation where = programSettingsLocation(installed);
    EXPECT_TRUE(where.perUser);
    EXPECT_EQ(where.folder, dir.filePath(QStringLiteral("cfg/bldc-config")));
    EXPECT_EQ(settingsFilePath(installed), dir.filePath(QStringLiteral("cfg/bldc-config/isp.ini")));

    // A copy in a folder its user may write keeps it beside itself.
    EXPECT_EQ(programSettingsLocation(dir.path()).folder, dir.path());
    EXPECT_EQ(settingsFilePath(dir.path()), dir.filePath(QStringLiteral("isp.ini")));
    // By default the folder is the running program's own.
    EXPECT_EQ(programSettingsInputs().executableDir, QCoreApplication::applicationDirPath());
}

// Run as root with a user's HOME kept, the program's own owner check sends
// the settings to root's own home, never into that user's.
TEST(SettingsLocation, TheProgramsOwnerCheckKeepsOutOfAnotherUsersHome)
{
    QTemporaryDir dir;
    const QString foreign = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkdir(foreign));
    QString othersHome = foreign;
    if (::geteuid() == 0)
        ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0); // nobody's
    else
        othersHome = QStringLiteral("/"); // root's

    const SettingsLocationInputs in = programSettingsInputs();
    ASSERT_TRUE(in.ownedByUser);
    EXPECT_TRUE(in.ownedByUser(dir.path()));
    EXPECT_FALSE(in.ownedByUser(othersHome));
    EXPECT_FALSE(in.ownedByUser(dir.filePath(QStringLiteral("missing"))));

    const EnvironmentVariable home("HOME", QFile::encodeName(othersHome));
    const EnvironmentVariable xdg("XDG_CONFIG_HOME", QFile::encodeName(othersHome + QStringLiteral("/.config")));
    const SettingsLocation where = programSettingsLocation(in.installBinDir);
    EXPECT_TRUE(where.perUser);
    EXPECT_EQ(where.folder, QDir::cleanPath(in.accountHome + QStringLiteral("/.config/bldc-config")));
}

TEST(SettingsLocation, FolderMadeWithMissingParentsPrivateToTheUser)
{
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("home/.config"));
    const QString folder = parent + QStringLiteral("/bldc-config");
    ASSERT_TRUE(makeSettingsFolder(folder));
    for (const QString &made : {dir.filePath(QStringLiteral("home")), parent, folder}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0) << made.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made.toStdString();
    }
    EXPECT_TRUE(makeSettingsFolder(folder)); // there already

    // A file where the folder should be.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    QFile(blocked).open(QIODevice::WriteOnly);
    EXPECT_FALSE(makeSettingsFolder(blocked + QStringLiteral("/bldc-config")));
    EXPECT_FALSE(makeSettingsFolder(blocked));
}

} // namespace
