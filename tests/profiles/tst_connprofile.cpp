// The profile record: defaults, copies, ids, field rules and the search for
// the OpenVPN configuration file.

#include <QTemporaryDir>

#include "logcapture.h"
#include "profilefixture.h"
#include "profiles/connprofile.h"
#include "testmain.h"

using ORVO::ConnProfile;

class TestConnProfile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { capture.reset(new orvotest::LogCapture); }
    void cleanupTestCase() { capture.reset(); }
    void defaults();
    void copyAndEquality();
    void checkId_data();
    void checkId();
    void setType_data();
    void setType();
    void ownerAndConnMode();
    void wordsFromConfig_data();
    void wordsFromConfig();
    void basePathAndId();
    void confPath_data();
    void confPath();
    void configFilesSearch_data();
    void configFilesSearch();
    void configFilesOtherCases();

private:
    QScopedPointer<orvotest::LogCapture> capture; // keeps the output readable
};

void TestConnProfile::defaults()
{
    ConnProfile p;
    QCOMPARE(p.getType(), ConnProfile::VpnType);
    QCOMPARE(p.getConfigMode(), ConnProfile::ManualConfigMode);
    QVERIFY(p.getManualAuth());
    QVERIFY(p.getRememberAuth());
    QVERIFY(!p.getCaVerify());
    QCOMPARE(p.getOwner(), ConnProfile::UserOwner);
    QCOMPARE(p.getConnMode(), ConnProfile::ManualConnMode);
    QVERIFY(p.getPullRoutes());
    QCOMPARE(p.getAuth().getId(), libvelcor::Auth::ProfileId);
    QCOMPARE(p.getAuth().getType(), libvelcor::Auth::UserPassType);
    QCOMPARE(p.getAuth().getUrl(), QStringLiteral("https://:443"));
    QVERIFY(p.getId().isEmpty() && p.getBasePath().isEmpty() && p.getOrigId().isEmpty());
    QVERIFY(p.getConfigFiles().isEmpty() && p.getConfPath().isEmpty());
}

void TestConnProfile::copyAndEquality()
{
    QTemporaryDir dir;
    ConnProfile a;
    a.setId("Office");
    a.setOrigId("Old");
    a.getAuth().setUser("jörg");
    {
        ConnProfile copy(a);
        QVERIFY(copy == a);
        QVERIFY(copy.getOrigId().isEmpty());
        QCOMPARE(copy.getAuth().getUser(), QStringLiteral("jörg"));
    }
    ConnProfile b(a);
    QCOMPARE(b.setBasePath(dir.path()), 0);
    b.setOrigId("Other");
    QVERIFY(a == b); // base path and previous id take no part

    ConnProfile c(a);
    c.setId("office");
    QVERIFY(!(a == c));

    ConnProfile ls1;
    ls1.setType(ConnProfile::LsType);
    ConnProfile ls2(ls1);
    ls1.setConfigFiles({"x", "y"}, QString(), false);
    ls2.setConfigFiles({"y", "x"}, QString(), false);
    QVERIFY(!(ls1 == ls2));
}

void TestConnProfile::checkId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("result");
    QTest::newRow("letters digits") << "Office 2_b-c" << 0;
    QTest::newRow("blanks at ends") << " x " << 0;
    QTest::newRow("only blanks") << "   " << 0;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("dot") << "a.b" << -1;
    QTest::newRow("slash") << "a/b" << -1;
    QTest::newRow("parent") << ".." << -1;
    QTest::newRow("accented") << "caf\u00e9" << -1;
    QTest::newRow("plus") << "a+b" << -1;
    QTest::newRow("trailing newline") << "abc\n" << -1;
}

void TestConnProfile::checkId()
{
    QFETCH(QString, id);
    QFETCH(int, result);
    QCOMPARE(ConnProfile::checkId(id), result);
}

void TestConnProfile::setType_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("caVerify");
    QTest::addColumn<QString>("caPath");    // what getCaPath answers
    QTest::addColumn<QString>("vpnCaPath"); // the OpenVPN settings' own
    QTest::newRow("fresh vpn to vpn") << -2 << 1 << 0 << true << ""
                                      << "";
    QTest::newRow("vpn to ls") << 1 << 0 << 0 << false << ""
                               << "";
    QTest::newRow("ls to vpn") << 0 << 1 << 0 << true << "vpn-ca.pem"
                               << "vpn-ca.pem";
    QTest::newRow("ls to ls") << 0 << 0 << 0 << false << ""
                              << "vpn-ca.pem";
    QTest::newRow("minus one") << 1 << -1 << -1 << true << "ca.pem"
                               << "ca.pem";
    QTest::newRow("two") << 0 << 2 << -1 << true << "ca.pem"
                         << "vpn-ca.pem";
}

void TestConnProfile::setType()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, result);
    QFETCH(bool, caVerify);
    QFETCH(QString, caPath);
    QFETCH(QString, vpnCaPath);

    ConnProfile p;
    if (from >= 0) {
        // A files-mode profile with certificate credentials and CA paths.
        p.getVpnConfig().setCaPath("vpn-ca.pem");
        QCOMPARE(p.setType(static_cast<ConnProfile::Type>(from)), 0);
        p.setConfigMode(ConnProfile::FilesConfigMode);
        p.setCaVerify(true);
        p.getAuth().setType(libvelcor::Auth::CertificateType);
        if (from == ConnProfile::LsType) {
            p.getVpnConfig().setCaPath("vpn-ca.pem");
            p.setCaPath("ca.pem");
        } else {
            p.setCaPath("ca.pem");
        }
        p.setConfigFiles({"a.conf"}, QString(), false);
    }
    const ConnProfile before(p);
    QCOMPARE(p.setType(static_cast<ConnProfile::Type>(to)), result);
    if (result != 0) {
        QVERIFY(p == before);
        return;
    }
    QCOMPARE(int(p.getType()), to);
    QCOMPARE(p.getConfigMode(), ConnProfile::ManualConfigMode);
    QCOMPARE(p.getCaVerify(), caVerify);
    QCOMPARE(p.getCaPath(), caPath);
    QCOMPARE(p.getVpnConfig().getCaPath(), vpnCaPath);
    if (to == ConnProfile::LsType)
        QCOMPARE(p.getAuth().getType(), libvelcor::Auth::UserPassType);
    QCOMPARE(p.getConfigFiles(), before.getConfigFiles());
}

void TestConnProfile::ownerAndConnMode()
{
    ConnProfile p;
    QCOMPARE(p.setConnMode(ConnProfile::StartupConnMode), -1);
    QCOMPARE(p.setConnMode(ConnProfile::LoginConnMode), 0);
    QCOMPARE(p.setOwner(ConnProfile::AllOwner), 0);
    QCOMPARE(p.getConnMode(), ConnProfile::LoginConnMode);
    QCOMPARE(p.setConnMode(ConnProfile::LoginConnMode), -1);
    QCOMPARE(p.setConnMode(ConnProfile::StartupConnMode), 0);
    QCOMPARE(p.setConnMode(ConnProfile::ManualConnMode), 0);
    QCOMPARE(p.setConnMode(static_cast<ConnProfile::ConnMode>(3)), -1);
    QCOMPARE(p.setOwner(static_cast<ConnProfile::Owner>(-1)), -1);
    QCOMPARE(p.getOwner(), ConnProfile::AllOwner);
    QCOMPARE(p.setConfigMode(static_cast<ConnProfile::ConfigMode>(2)), -1);
}

void TestConnProfile::wordsFromConfig_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("taken");
    QTest::newRow("type ls") << "type"
                             << "ls" << true;
    QTest::newRow("type upper case") << "type"
                                     << "VPN" << false;
    QTest::newRow("type empty") << "type"
                                << "" << false;
    QTest::newRow("type number") << "type"
                                 << "-1" << false;
    QTest::newRow("mode files") << "configMode"
                                << "files" << true;
    QTest::newRow("mode unknown") << "configMode"
                                  << "auto" << false;
    QTest::newRow("owner all") << "owner"
                               << "all" << true;
    QTest::newRow("owner unknown") << "owner"
                                   << "root" << false;
    QTest::newRow("connection login") << "connMode"
                                      << "login" << true;
    QTest::newRow("connection blank") << "connMode"
                                      << " manual" << false;
}

// The words of config.json as the store hands them on: an unknown word
// gives a value outside the enumeration, which the setter refuses, leaving
// the record as it was; a known one goes back to the same word.
void TestConnProfile::wordsFromConfig()
{
    QFETCH(QString, field);
    QFETCH(QString, word);
    QFETCH(bool, taken);
    ConnProfile p;
    const ConnProfile before(p);
    int rc = 0;
    QString back;
    if (field == "type") {
        rc = p.setType(ConnProfile::typeFromString(word));
        back = ConnProfile::typeToString(p.getType());
    } else if (field == "configMode") {
        rc = p.setConfigMode(ConnProfile::configModeFromString(word));
        back = ConnProfile::configModeToString(p.getConfigMode());
    } else if (field == "owner") {
        rc = p.setOwner(ConnProfile::ownerFromString(word));
        back = ConnProfile::ownerToString(p.getOwner());
    } else {
        rc = p.setConnMode(ConnProfile::connModeFromString(word));
        back = ConnProfile::connModeToString(p.getConnMode());
    }
    QCOMPARE(rc, taken ? 0 : -1);
    if (taken) {
        QCOMPARE(back, word);
    } else {
        QVERIFY(p == before);
        QVERIFY(!back.isEmpty());
    }
}

void TestConnProfile::basePathAndId()
{
    QTemporaryDir dir;
    orvotest::writeFile(dir.path() + "/file", "x");
    ConnProfile p;
    QCOMPARE(p.setBasePath(dir.path()), 0);
    QCOMPARE(p.setBasePath(""), -1);
    QCOMPARE(p.setBasePath(dir.path() + "/file"), -1);
    QCOMPARE(p.setBasePath(dir.path() + "/missing"), -1);
    QCOMPARE(p.getBasePath(), dir.path());
    QCOMPARE(p.setId("a/b"), 0); // stored as given; checkId is the store's test
    QCOMPARE(p.setId(""), -1);
    QCOMPARE(p.getId(), QStringLiteral("a/b"));
}

void TestConnProfile::confPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("check");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("stored"); // relative to the base path; "-" unchanged
    QTest::newRow("relative unchecked missing") << "x.conf" << false << 0 << "/p.profile/x.conf";
    QTest::newRow("relative checked") << "c.conf" << true << 0 << "/p.profile/c.conf";
    QTest::newRow("checked missing") << "x.conf" << true << -1 << "-";
    QTest::newRow("checked directory") << "sub" << true << -1 << "-";
    QTest::newRow("uncleaned") << "../p.profile//c.conf" << false << 0
                               << "/p.profile/../p.profile//c.conf";
}

void TestConnProfile::confPath()
{
    QFETCH(QString, path);
    QFETCH(bool, check);
    QFETCH(int, result);
    QFETCH(QString, stored);
    QTemporaryDir dir;
    orvotest::writeFile(dir.path() + "/p.profile/c.conf", proftest::vpnText());
    QDir().mkpath(dir.path() + "/p.profile/sub");
    ConnProfile p;
    p.setBasePath(dir.path());
    p.setId("p");
    p.setConfPath("/keep", false);
    QCOMPARE(p.setConfPath(path, check), result);
    QCOMPARE(p.getConfPath(), stored == "-" ? QStringLiteral("/keep") : dir.path() + stored);
}

void TestConnProfile::configFilesSearch_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("second is the configuration")
        << QStringList{"ca.pem", "b.conf", "a.conf"} << 0 << "b.conf";
    QTest::newRow("certificates and keys are not")
        << QStringList{"ca.pem", "key.pem", "p.p12"} << -1 << "";
    QTest::newRow("empty list") << QStringList{} << -1 << "";
    QTest::newRow("missing file") << QStringList{"none.conf"} << -1 << "";
}

void TestConnProfile::configFilesSearch()
{
    QFETCH(QStringList, files);
    QFETCH(int, result);
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    const QString profile = dir.path() + "/p.profile/";
    orvotest::writeFile(profile + "ca.pem", proftest::pemText("ca"));
    orvotest::writeFile(profile + "key.pem",
                        "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n");
    orvotest::writeFile(profile + "p.p12", proftest::p12Bytes("p"));
    orvotest::writeFile(profile + "b.conf", proftest::vpnText("b"));
    orvotest::writeFile(profile + "a.conf", proftest::vpnText("a"));

    ConnProfile p;
    p.setBasePath(dir.path());
    p.setId("p");
    QCOMPARE(p.setConfigFiles(files, QString(), true), result);
    if (result == 0) {
        QCOMPARE(p.getConfPath(), profile + chosen);
        QCOMPARE(p.getConfigFiles(), files);
        // Handing the record its own list back keeps it.
        QCOMPARE(p.setConfigFiles(p.getConfigFiles(), QString(), true), 0);
        QCOMPARE(p.getConfigFiles(), files);
    } else {
        QVERIFY(p.getConfigFiles().isEmpty());
        QVERIFY(p.getConfPath().isEmpty());
    }
}

void TestConnProfile::configFilesOtherCases()
{
    QTemporaryDir dir;
    orvotest::writeFile(dir.path() + "/search/a.conf", proftest::vpnText());
    ConnProfile p;
    p.setBasePath(dir.path());
    p.setId("p");
    // Probed in the search directory, checked where it will lie: absent there.
    QCOMPARE(p.setConfigFiles({"a.conf"}, dir.path() + "/search", true), -1);
    QCOMPARE(p.setConfigFiles({"a.conf"}, dir.path() + "/search", false), 0);
    QCOMPARE(p.getConfPath(), dir.path() + "/p.profile/a.conf");
    // An absolute entry is probed and kept as it is.
    QCOMPARE(p.setConfigFiles({dir.path() + "/search/a.conf"}, "/elsewhere", true), 0);
    QCOMPARE(p.getConfPath(), dir.path() + "/search/a.conf");

    ConnProfile ls;
    ls.setType(ConnProfile::LsType);
    ls.setConfPath("/x", false);
    QCOMPARE(ls.setConfigFiles({"anything"}, QString(), true), 0);
    QCOMPARE(ls.setConfigFiles({}, QString(), true), 0);
    QCOMPARE(ls.getConfPath(), QStringLiteral("/x"));

    // loadVpnConfig refuses a certificate and leaves confPath alone.
    orvotest::writeFile(dir.path() + "/p.profile/ca.pem", proftest::pemText("x"));
    QCOMPARE(p.loadVpnConfig(dir.path() + "/p.profile/ca.pem", true), -1);
    QCOMPARE(p.getConfPath(), dir.path() + "/search/a.conf");
}

ORVO_TEST_MAIN(TestConnProfile)
#include "tst_connprofile.moc"
