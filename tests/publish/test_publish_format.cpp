// The broker address, topics, payloads, lamps and the event queue file, without a broker.
#include "BrokerAddress.h"
#include "EventSpool.h"
#include "JournalEntry.h"
#include "MemoryMap.h"
#include "NumberText.h"
#include "Payloads.h"

#include <QtTest>

#include <clocale>
#include <cstring>

class TestPublishFormat : public QObject {
    Q_OBJECT

private slots:
    void brokerAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("shown"); // or the problem's start
        QTest::addColumn<QString>("password");
        QTest::newRow("host only") << "mqtt://broker.plant" << true << "mqtt://broker.plant:1883" << "-";
        QTest::newRow("tls default port") << "mqtts://broker" << true << "mqtts://broker:8883" << "-";
        QTest::newRow("user, password, port") << "mqtt://op:s3cret@10.0.0.5:1884" << true << "mqtt://op@10.0.0.5:1884"
                                              << "s3cret";
        QTest::newRow("escaped @ and : in the password") << "mqtt://op:a%40b%3Ac@h" << true << "mqtt://op@h:1883"
                                                         << "a@b:c";
        QTest::newRow("ipv6") << "mqtt://[::1]:1883" << true << "mqtt://[::1]:1883" << "-";
        QTest::newRow("trailing slash") << "mqtt://h/" << true << "mqtt://h:1883" << "-";
        QTest::newRow("other scheme") << "http://h" << false << "the address does not start" << "";
        QTest::newRow("no host") << "mqtt://user@" << false << "the host is missing" << "";
        QTest::newRow("port 0") << "mqtt://h:0" << false << "the port" << "";
        QTest::newRow("port too big") << "mqtt://h:65536" << false << "the port" << "";
        QTest::newRow("empty port") << "mqtt://h:" << false << "the port" << "";
        QTest::newRow("path") << "mqtt://h/topic" << false << "the address has a path" << "";
        QTest::newRow("bad escape") << "mqtt://u:%zz@h" << false << "the password is badly escaped" << "";
        QTest::newRow("escaped NUL") << "mqtt://u%00:p@h" << false << "the user name" << "";
        QTest::newRow("blank in host") << "mqtt://a b" << false << "the host" << "";
        QTest::newRow("overlong") << "mqtt://" + QString(2000, 'a') << false << "the address is longer" << "";
    }
    void brokerAddress()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, shown);
        QFETCH(QString, password);
        std::string problem;
        const auto a = mqtt::parseBrokerAddress(text.toStdString(), problem);
        QCOMPARE(a.has_value(), valid);
        if (!valid) {
            QVERIFY2(QString::fromStdString(problem).startsWith(shown), problem.c_str());
            return;
        }
        QCOMPARE(QString::fromStdString(a->shown()), shown);
        QVERIFY(!QString::fromStdString(a->shown()).contains(QStringLiteral("s3cret")));
        QCOMPARE(a->password ? QString::fromStdString(*a->password) : QStringLiteral("-"), password);
    }

    void topicPrefix_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("valid");
        QTest::newRow("default") << "qz5801" << true;
        QTest::newRow("levels") << "plant/hall 2/qz" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("plus") << "a/+/b" << false;
        QTest::newRow("hash") << "a/#" << false;
        QTest::newRow("leading slash") << "/a" << false;
        QTest::newRow("trailing slash") << "a/" << false;
        QTest::newRow("empty level") << "a//b" << false;
        QTest::newRow("control") << "a\tb" << false;
    }
    void topicPrefix()
    {
        QFETCH(QString, prefix);
        QFETCH(bool, valid);
        QCOMPARE(mqtt::prefixProblem(prefix.toStdString()).empty(), valid);
    }

    // value_pa is the shortest text that reads back as the same float, in any locale.
    void valuePayload_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("tenth") << 0.1f << QByteArray("0.1");
        QTest::newRow("whole") << 20000.0f << QByteArray("20000");
        QTest::newRow("negative") << -4973.9775f << QByteArray("-4973.9775");
        QTest::newRow("tiny") << 1e-7f << QByteArray("0.0000001");
        QTest::newRow("largest float") << 3.4028235e38f << QByteArray("3.4028235e+38");
        QTest::newRow("negative zero") << -0.0f << QByteArray("0");
        QTest::newRow("not a number") << std::numeric_limits<float>::quiet_NaN() << QByteArray("null");
        QTest::newRow("infinite") << std::numeric_limits<float>::infinity() << QByteArray("null");
    }
    void valuePayload()
    {
        QFETCH(float, value);
        QFETCH(QByteArray, text);
        // a decimal comma in the process's locale must not reach the JSON
        const char *before = std::setlocale(LC_NUMERIC, nullptr);
        const std::string saved = before ? before : "C";
        const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8");
        const QDateTime t(QDate(2026, 12, 11), QTime(9, 30, 15, 250), QTimeZone(3600));
        const QByteArray json = mqtt::valuePayload(t, value, {true, false, true});
        std::setlocale(LC_NUMERIC, saved.c_str());
        Q_UNUSED(comma);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
        QVERIFY2(json.contains("\"value_pa\":" + text + ","), json.constData());
        QCOMPARE(doc["time"].toString(), QStringLiteral("2026-12-11T09:30:15.250+01:00"));
        QCOMPARE(doc["outputs"].toArray(), (QJsonArray{true, false, true}));
        if (text != "null")
            QCOMPARE(std::strtof(text.constData(), nullptr), value == 0 ? 0.0f : value);
    }

    void timeAtUtcCarriesItsOffset()
    {
        const QDateTime t(QDate(2026, 12, 11), QTime(9, 0), Qt::UTC);
        const QJsonDocument doc = QJsonDocument::fromJson(mqtt::valuePayload(t, 1, {}));
        QCOMPARE(doc["time"].toString(), QStringLiteral("2026-12-11T09:00:00.000Z"));
    }

    void eventPayloadLeavesOutMemoryImages()
    {
        journal::Entry e;
        e.id = 42;
        e.operation = QStringLiteral("write-config");
        e.result = journal::Result::Written;
        e.serial = 12345;
        e.location = QStringLiteral("1-2");
        e.begun = QDateTime(QDate(2026, 12, 11), QTime(8, 0), Qt::UTC);
        e.finished = e.begun.addMSecs(1500);
        e.station = QStringLiteral("hall-2");
        e.user = QStringLiteral("op");
        e.fileName = QStringLiteral("/tmp/new.cfg");
        e.fileSha256 = QStringLiteral("ab12");
        const float before = 60000, after = 65000;
        e.before.put(memmap::outputAddress(0) + memmap::kHigherValueOffset, &before, 4);
        e.requested.put(memmap::outputAddress(0) + memmap::kHigherValueOffset, &after, 4);
        e.after = e.requested;
        const QByteArray json = mqtt::eventPayload(e);
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, json.constData());
        QCOMPARE(o["record"].toInteger(), 42);
        QCOMPARE(o["operation"].toString(), QStringLiteral("write-config"));
        QCOMPARE(o["result"].toString(), QStringLiteral("written"));
        QCOMPARE(o["serial"].toInt(), 12345);
        QCOMPARE(o["begun"].toString(), QStringLiteral("2026-12-11T08:00:00.000Z"));
        QCOMPARE(o["finished"].toString(), QStringLiteral("2026-12-11T08:00:01.500Z"));
        QCOMPARE(o["changes"].toArray().size(), 1);
        QVERIFY2(o["changes"].toArray()[0].toString().contains(QStringLiteral("60000 Pa -> 65000 Pa")), json.constData());
        // no memory image in any form
        QVERIFY(!json.contains(e.before.toText().toUtf8()));
        QVERIFY(!json.contains(e.requested.toText().toUtf8()));
        for (const char *key : {"before", "requested", "after"})
            QVERIFY(!o.contains(QLatin1String(key)));
    }

    // The window's lamps: a deciding mode sets its lamp, the state carries on to the next output.
    void lampsFollowTheWindowsRule()
    {
        mqtt::OutputLamps lamps;
        const std::array<float, 3> lower{20000, 40000, 30000}, higher{60000, 80000, 70000};
        // modes 1 (compression), 2 (extraction), none
        const std::array<int, 3> modes{1, 2, -1};
        QCOMPARE(lamps.follow(70000, lower, higher, modes), (std::array<bool, 3>{false, false, false}));
        QCOMPARE(lamps.follow(10000, lower, higher, modes), (std::array<bool, 3>{true, false, false}));
        QCOMPARE(lamps.follow(90000, lower, higher, modes), (std::array<bool, 3>{false, true, false}));
        // inside both bands: neither decides, the lamps stay as they were
        QCOMPARE(lamps.follow(50000, lower, higher, modes), (std::array<bool, 3>{false, true, false}));
    }

    void spoolKeepsTheNewestWithinItsLimit()
    {
        QTemporaryDir dir;
        mqtt::EventSpool spool(dir.filePath("q/mqtt-events.queue"));
        std::vector<mqtt::Event> events;
        for (std::size_t i = 0; i < mqtt::kSpoolLimit + 5; ++i)
            events.push_back({"qz5801/1/event", QByteArray::number(qulonglong(i))});
        std::size_t dropped = 0;
        std::string problem;
        QVERIFY(spool.add({events.begin(), events.begin() + 10}, dropped, problem));
        QCOMPARE(dropped, 0u);
        QVERIFY(spool.add({events.begin() + 10, events.end()}, dropped, problem));
        QCOMPARE(dropped, 5u);
        const std::vector<mqtt::Event> kept = spool.take();
        QCOMPARE(kept.size(), mqtt::kSpoolLimit);
        QCOMPARE(kept.front().payload, QByteArray("5"));
        QCOMPARE(kept.back().payload, QByteArray::number(qulonglong(mqtt::kSpoolLimit + 4)));
        QVERIFY(spool.take().empty()); // taken once
    }

    void spoolThatCannotBeWrittenSaysSo()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        mqtt::EventSpool spool(dir.filePath("file/mqtt-events.queue")); // a file where its folder should be
        std::size_t dropped = 0;
        std::string problem;
        QVERIFY(!spool.add({{"t", "{}"}}, dropped, problem));
        QVERIFY(!problem.empty());
    }
};

QTEST_GUILESS_MAIN(TestPublishFormat)
#include "test_publish_format.moc"
