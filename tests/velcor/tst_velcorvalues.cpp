#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <climits>
#include <cstring>

#include "libvelcor/auth.h"
#include "libvelcor/crypto.h"
#include "libvelcor/json.h"
#include "libvelcor/params.h"
#include "libvelcor/state.h"
#include "libvelcor/utils.h"
#include "libvelcor/vpnconfig.h"
#include "testenv.h"
#include "testmain.h"

using namespace libvelcor;
using orvotest::writeFile;

class TestVelcorValues : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;

private slots:
    void jsonNullAndEmptyString()
    {
        bool ok = false;
        const QVariantMap map =
            json::parse(
                QStringLiteral(
                    R"({"a":null,"b":"","c":0,"d":1.5,"e":[1,"x"],"f":{"g":true},"big":4294967296})"),
                ok)
                .toMap();
        QVERIFY(ok);
        QVERIFY(map.contains("a"));
        QVERIFY(map.value("a").isNull());
        QVERIFY(!map.value("b").isNull());
        QCOMPARE(map.value("b").toString(), QString(""));
        QCOMPARE(map.value("c").type(), QVariant::Int);
        QCOMPARE(map.value("d").toDouble(), 1.5);
        QCOMPARE(map.value("e").toList().size(), 2);
        QCOMPARE(map.value("f").toMap().value("g").toBool(), true);
        QCOMPARE(map.value("big").toLongLong(), Q_INT64_C(4294967296));
    }

    // Numbers from files: ints where an int holds them, whole numbers up to
    // 2^53 as 64-bit integers, anything else (fractions, beyond 2^53,
    // beyond any integer) as the double it was.
    void jsonNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("int max") << "2147483647" << QVariant(INT_MAX);
        QTest::newRow("int min") << "-2147483648" << QVariant(INT_MIN);
        QTest::newRow("3e9") << "3e9" << QVariant(qlonglong(3000000000LL));
        QTest::newRow("-1e10") << "-1e10" << QVariant(qlonglong(-10000000000LL));
        QTest::newRow("2^53") << "9007199254740992" << QVariant(qlonglong(9007199254740992LL));
        QTest::newRow("beyond 2^53") << "1e17" << QVariant(1e17);
        QTest::newRow("beyond 64 bits") << "1e19" << QVariant(1e19);
        QTest::newRow("1e300") << "1e300" << QVariant(1e300);
        QTest::newRow("-1e300") << "-1e300" << QVariant(-1e300);
        QTest::newRow("fraction") << "-2.5" << QVariant(-2.5);
    }

    void jsonNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, value);
        bool ok = false;
        const QVariant got =
            json::parse(QLatin1Char('[') + text + QLatin1Char(']'), ok).toList().value(0);
        QVERIFY(ok);
        QCOMPARE(got.type(), value.type());
        QCOMPARE(got, value);
    }

    // Unsigned values keep their sign when written.
    void jsonWritesUnsigned()
    {
        bool ok = false;
        const QString twoTo63 = json::serialize(QVariant(qulonglong(1) << 63), ok);
        QVERIFY(ok);
        QCOMPARE(twoTo63, json::serialize(QVariant(9223372036854775808.0), ok));
        QVERIFY(!twoTo63.startsWith(QLatin1Char('-')));
        QCOMPARE(json::serialize(QVariant(UINT_MAX), ok), QStringLiteral("4294967295"));
        QCOMPARE(json::serialize(QVariant(qlonglong(-5)), ok), QStringLiteral("-5"));
    }

    void jsonRejectsAndSorts()
    {
        bool ok = true;
        json::parse(QStringLiteral("{\"a\":"), ok);
        QVERIFY(!ok);
        ok = true;
        json::parseFromFile(tmp.path() + "/missing.json", ok);
        QVERIFY(!ok);

        QVariantMap map{{"zeta", 1}, {"alpha", QString("")}, {"mid", QVariant()}};
        const QString text = json::serialize(map, ok);
        QVERIFY(ok);
        QVERIFY(text.indexOf("alpha") < text.indexOf("mid"));
        QVERIFY(text.indexOf("mid") < text.indexOf("zeta"));
        QVERIFY(text.contains("\"mid\": null"));
        QVERIFY(!text.endsWith('\n'));
        const QVariantMap back = json::parse(text, ok).toMap();
        QVERIFY(ok);
        QCOMPARE(back.value("zeta").toInt(), 1);
        QVERIFY(!back.value("alpha").isNull());
        QCOMPARE(json::serialize(QStringLiteral("q\"s"), ok), QStringLiteral("\"q\\\"s\""));
    }

    void authRules_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("valid");
        QTest::newRow("user-pass with user") << 0 << "alice"
                                             << "" << 0;
        QTest::newRow("user-pass without user") << 0 << ""
                                                << "" << -1;
        QTest::newRow("certificate with path") << 1 << ""
                                               << "id.p12" << 0;
        QTest::newRow("certificate without path") << 1 << "bob"
                                                  << "" << -1;
        QTest::newRow("none") << -1 << "carol"
                              << "x" << -1;
    }

    void authRules()
    {
        QFETCH(int, type);
        QFETCH(QString, user);
        QFETCH(QString, path);
        QFETCH(int, valid);
        Auth auth(Auth::ProfileId, static_cast<Auth::Type>(type), QString(), user, QString(), path);
        QCOMPARE(auth.validate(), valid);
    }

    void authSetters()
    {
        Auth auth;
        QCOMPARE(auth.setType(Auth::CertificateType), 0);
        QCOMPARE(auth.setType(static_cast<Auth::Type>(5)), -1);
        QCOMPARE(auth.getType(), Auth::CertificateType);
        QCOMPARE(auth.setUser(QStringLiteral("Jürgen")), 0);
        QCOMPARE(auth.setPass(QStringLiteral("a+b&c")), 0);
        QCOMPARE(auth.setPass(QStringLiteral("line\nbreak")), -1);
        QCOMPARE(auth.getPass(), QStringLiteral("a+b&c"));
        QCOMPARE(Auth(Auth::ProfileId, Auth::UserPassType, "", "", "", "").getStrType(),
                 QStringLiteral("user-pass"));
        QCOMPARE(Auth::typeFromQt(QNetworkProxy::HttpProxy), Auth::UserPassType);
        QCOMPARE(Auth::typeFromQt(QNetworkProxy::NoProxy), Auth::NoneType);
        Auth copy = auth;
        QVERIFY(copy == auth);
        copy.setUrl(QStringLiteral("https://x"));
        QVERIFY(copy != auth);
    }

    void requestFromAuth()
    {
        QMap<QByteArray, QByteArray> params;
        QNetworkRequest request;
        Auth auth(Auth::ProfileId, Auth::UserPassType, "", "alice", "p:w", "");
        QCOMPARE(crypto::requestFromAuth(auth, params, request), 0);
        QCOMPARE(request.rawHeader("Authorization"),
                 QByteArray("Basic ") + QByteArray("alice:p:w").toBase64());
        QNetworkRequest other;
        QCOMPARE(crypto::requestFromAuth(Auth(), params, other), -1);
        QVERIFY(!other.hasRawHeader("Authorization"));
    }

    void paramsAndState()
    {
        const Params params{{"name", "ssh"}, {"endpoint", "10.0.0.1"}, {"name", "second"}};
        QCOMPARE(paramsFind(params, "name"), QStringLiteral("ssh"));
        QVERIFY(paramsFind(params, "missing").isNull());
        QCOMPARE(stateToString(StateConnected), QStringLiteral("Connected"));
        QVERIFY(!stateToString(static_cast<State>(-1)).isEmpty());
    }

    // Numbers that name no enumerator, as a caller may hand them over:
    // refused or named "Unknown", and the held value stays.
    void enumerationRanges_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("authId");
        QTest::addColumn<bool>("authType");
        QTest::addColumn<bool>("vpnEnum");
        QTest::addColumn<QString>("state");
        QTest::newRow("int min") << INT_MIN << false << false << false << "Unknown";
        QTest::newRow("-2") << -2 << false << false << false << "Unknown";
        QTest::newRow("-1") << -1 << false << true << false << "Unknown";
        QTest::newRow("0") << 0 << true << true << true << "Idle";
        QTest::newRow("1") << 1 << true << true << true << "Error";
        QTest::newRow("2") << 2 << false << false << false << "Connecting";
        QTest::newRow("4") << 4 << false << false << false << "Connected";
        QTest::newRow("5") << 5 << false << false << false << "Unknown";
        QTest::newRow("int max") << INT_MAX << false << false << false << "Unknown";
    }

    void enumerationRanges()
    {
        QFETCH(int, value);
        QFETCH(bool, authId);
        QFETCH(bool, authType);
        QFETCH(bool, vpnEnum);
        QFETCH(QString, state);
        Auth auth;
        QCOMPARE(auth.setId(Auth::ProxyId), 0);
        QCOMPARE(auth.setType(Auth::CertificateType), 0);
        QCOMPARE(auth.setId(static_cast<Auth::Id>(value)), authId ? 0 : -1);
        QCOMPARE(int(auth.getId()), authId ? value : int(Auth::ProxyId));
        QCOMPARE(auth.setType(static_cast<Auth::Type>(value)), authType ? 0 : -1);
        QCOMPARE(int(auth.getType()), authType ? value : int(Auth::CertificateType));
        VpnConfig c;
        QCOMPARE(c.setRemoteProto(static_cast<VpnConfig::Proto>(value)), vpnEnum ? 0 : -1);
        QCOMPARE(c.setFallbackRemoteProto(static_cast<VpnConfig::Proto>(value)), vpnEnum ? 0 : -1);
        QCOMPARE(c.setDev(static_cast<VpnConfig::Dev>(value)), vpnEnum ? 0 : -1);
        QCOMPARE(stateToString(static_cast<State>(value)), state);
    }

    void vpnConfigRoundTrip_data()
    {
        QTest::addColumn<bool>("fallback");
        QTest::addColumn<QString>("remote");
        QTest::newRow("plain") << false << "vpn.example.test";
        QTest::newRow("fallback on") << true << "vpn.example.test";
        QTest::newRow("no remote yet") << true << "";
    }

    void vpnConfigRoundTrip()
    {
        QFETCH(bool, fallback);
        QFETCH(QString, remote);
        VpnConfig c;
        QCOMPARE(c.setRemote(remote), 0);
        QCOMPARE(c.setRemotePort(443), 0);
        QCOMPARE(c.setRemoteProto(VpnConfig::TcpProto), 0);
        QCOMPARE(c.setDev(VpnConfig::TapDev), 0);
        QCOMPARE(c.setCompEnabled(true), 0);
        QCOMPARE(c.setFallbackRemote(QStringLiteral("backup.test")), 0);
        QCOMPARE(c.setFallbackRemotePort(1195), 0);
        QCOMPARE(c.setFallbackRemoteProto(VpnConfig::UdpProto), 0);
        QCOMPARE(c.setFallbackEnabled(fallback), 0);
        QCOMPARE(c.setCaPath(QStringLiteral("my ca \"1\".crt")), 0);
        QCOMPARE(c.setP12Path(QStringLiteral("id.p12")), 0);
        const QString path = tmp.path() + "/rt.conf";
        QCOMPARE(c.toFile(path), 0);
        VpnConfig back;
        QCOMPARE(back.fromFile(path, true), 0);
        QVERIFY2(back == c, c.toText().constData());
    }

    void vpnConfigSetterRefusals()
    {
        VpnConfig c;
        QCOMPARE(c.setRemotePort(0), -1);
        QCOMPARE(c.setRemotePort(65536), -1);
        QCOMPARE(c.setRemote(QStringLiteral("two words")), -1);
        QCOMPARE(c.setRemoteProto(static_cast<VpnConfig::Proto>(2)), -1);
        QCOMPARE(c.setDev(static_cast<VpnConfig::Dev>(-1)), -1);
        QCOMPARE(c.getRemotePort(), VpnConfig::DefaultPort);
    }

    void vpnConfigReading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("result");
        QTest::newRow("typical") << QByteArray(
                                        "client\ndev tun\nproto tcp\nremote gw.test 1194\n"
                                        "remote gw2.test\n;comment\n# another\nca ca.crt\n"
                                        "<tls-auth>\n-----BEGIN OpenVPN Static key V1-----\nabc\n"
                                        "-----END OpenVPN Static key V1-----\n</tls-auth>\n")
                                 << 0;
        QTest::newRow("certificate")
            << QByteArray("-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n") << -1;
        QTest::newRow("private key")
            << QByteArray("-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n") << -1;
        QTest::newRow("binary") << QByteArray("remote a\0b", 10) << -1;
        QTest::newRow("invalid utf-8") << QByteArray("remote gw\xff\n") << -1;
        QTest::newRow("no remote") << QByteArray("client\ndev tun\n") << -1;
        QTest::newRow("bad port") << QByteArray("remote gw 99999\n") << -1;
        QTest::newRow("unclosed inline block") << QByteArray("remote gw\n<ca>\nxx\n") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
    }

    void vpnConfigReading()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, result);
        const QString path = tmp.path() + "/in.conf";
        QVERIFY(writeFile(path, text));
        VpnConfig c;
        c.setRemote(QStringLiteral("before"));
        QCOMPARE(c.fromFile(path, true), result);
        if (result != 0) {
            QCOMPARE(c.getRemote(), QStringLiteral("before"));
            return;
        }
        QCOMPARE(c.getRemote(), QStringLiteral("gw.test"));
        QCOMPARE(c.getRemoteProto(), VpnConfig::TcpProto);
        QVERIFY(c.isFallbackEnabled());
        QCOMPARE(c.getFallbackRemote(), QStringLiteral("gw2.test"));
        QCOMPARE(c.getFallbackRemotePort(), 1194);
        QCOMPARE(c.getCaPath(), QStringLiteral("ca.crt"));
    }

    void rmRecLeavesLinkTargets()
    {
        const QString target = tmp.path() + "/target";
        QVERIFY(writeFile(target + "/keep.txt", "keep"));
        const QString tree = tmp.path() + "/tree";
        QVERIFY(writeFile(tree + "/sub/file", "x"));
        QVERIFY(QFile::link(target, tree + "/sub/link"));
        QVERIFY(QFile::link(target, tmp.path() + "/toplink"));
        QCOMPARE(utils::rmRec(tree), 0);
        QVERIFY(!QFileInfo::exists(tree));
        QCOMPARE(utils::rmRec(tmp.path() + "/toplink"), 0);
        QVERIFY(!QFileInfo(tmp.path() + "/toplink").isSymLink());
        QVERIFY(QFile::exists(target + "/keep.txt"));
        QCOMPARE(utils::rmRec(tmp.path() + "/never-there"), 0);
    }

    void bytes2FileIsAtomic()
    {
        const QString path = tmp.path() + "/data.bin";
        QCOMPARE(utils::bytes2File("first", path), 0);
        QCOMPARE(orvotest::readFile(path), QByteArray("first"));
        // A directory in the target's place: the write fails, nothing else.
        QVERIFY(QDir().mkpath(tmp.path() + "/adir"));
        QCOMPARE(utils::bytes2File("x", tmp.path() + "/adir"), -1);
        QCOMPARE(utils::bytes2File("x", tmp.path() + "/no/such/dir/f"), -1);
        QCOMPARE(orvotest::readFile(path), QByteArray("first"));
    }

    // Done only once the folder is synced after the rename.
    void bytes2FileSyncsFolder()
    {
        static QStringList synced;
        static int failWith = 0;
        utils::setDirSyncHook([](const QString& dir) { return synced << dir, failWith; });
        QCOMPARE(utils::bytes2File("one", tmp.path() + "/synced.bin"), 0);
        QCOMPARE(synced, QStringList{QFileInfo(tmp.path()).canonicalFilePath()});
        failWith = EIO;
        QString error;
        QCOMPARE(utils::bytes2File("two", tmp.path() + "/synced.bin", &error), -1);
        utils::setDirSyncHook(nullptr);
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EIO)));
    }
};

ORVO_TEST_MAIN(TestVelcorValues)
#include "tst_velcorvalues.moc"
