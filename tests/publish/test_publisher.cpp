// mqtt::Publisher, the window's way of publishing, against private mosquitto
// brokers the tests stop, kill and start again: its first connection made in
// the background, QoS 1 events across a restart, and memory bounded whatever
// the broker does; and reconnecting after reconnects that failed.
#include "BrokerSupport.h"

#include "Publisher.h"

using namespace publish_test;

class TestPublisher : public QObject {
    Q_OBJECT

    // Publishing to this address (a private broker's) under this prefix.
    static mqtt::PublisherSettings settingsFor(const QString &url, const char *prefix, unsigned serial = 0)
    {
        mqtt::PublisherSettings s;
        std::string problem;
        const auto address = mqtt::parseBrokerAddress(url.toStdString(), problem);
        if (!address)
            qFatal("test broker address refused: %s", problem.c_str());
        s.broker = *address;
        s.prefix = prefix;
        s.serial = serial;
        return s;
    }

private slots:
    // The window's way: started before the broker is there, it connects once the
    // broker comes, with its status, and events queued meanwhile go out once.
    void backgroundStartBeforeTheBroker()
    {
        PrivateBroker broker;
        Subscriber sub(broker.url(), "early/#", "qz5801-test-early");
        broker.stop();
        const mqtt::PublisherSettings s = settingsFor(broker.url(), "early", 7);
        {
            mqtt::Publisher publisher(s);
            publisher.start();
            QTest::qWait(300);
            QVERIFY(!publisher.connected());
            QVERIFY(!publisher.publishValue("{}")); // values are not kept
            publisher.publishEvent({"early/7/event", "{\"n\":1}"});
            broker.start();
            QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 20000);
            QVERIFY(publisher.waitForEvents(5000));
            QTRY_COMPARE_WITH_TIMEOUT(sub.count("early/7/event"), 1, 20000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(sub.live("early/7/status").size(), 2, 10000);
        QCOMPARE(sub.live("early/7/status")[0].payload, QByteArray("online"));
        QCOMPARE(sub.live("early/7/status")[1].payload, QByteArray("offline"));
        QCOMPARE(sub.count("early/7/event"), 1);
        QCOMPARE(sub.count("early/7/value"), 0);
    }

    // The window's way, connected when the broker goes: events made while it is
    // away, or sent but not acknowledged when it died, arrive once it is back,
    // each once; values go on.
    void eventsOutliveABrokerRestart_data()
    {
        QTest::addColumn<bool>("crash");
        QTest::newRow("stopped, events made while away") << false;
        QTest::newRow("killed with events in flight") << true;
    }
    void eventsOutliveABrokerRestart()
    {
        QFETCH(bool, crash);
        PrivateBroker broker;
        Subscriber sub(broker.url(), "outlive/#", "qz5801-test-outlive");
        // the subscriber's session saved, so a killed broker still has it when started again
        broker.stop();
        broker.start();
        QTRY_VERIFY_WITH_TIMEOUT(sub.subscriptionCount() >= 2, 20000);
        const mqtt::PublisherSettings s = settingsFor(broker.url(), "outlive", 9);
        mqtt::Publisher publisher(s);
        publisher.start();
        QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);
        publisher.publishEvent({"outlive/9/event", "{\"n\":0}"});
        QVERIFY(publisher.waitForEvents(5000));
        if (crash) {
            broker.freeze();
            for (int n = 1; n <= 3; ++n)
                publisher.publishEvent({"outlive/9/event", "{\"n\":" + QByteArray::number(n) + "}"});
            QVERIFY(!publisher.waitForEvents(300)); // written out, never acknowledged
            broker.crash();
        } else {
            broker.stop();
            QTRY_VERIFY_WITH_TIMEOUT(!publisher.connected(), 10000);
            for (int n = 1; n <= 3; ++n)
                publisher.publishEvent({"outlive/9/event", "{\"n\":" + QByteArray::number(n) + "}"});
        }
        QTRY_VERIFY_WITH_TIMEOUT(!publisher.connected(), 10000);
        QVERIFY(!publisher.publishValue("{}")); // values are not kept for later
        broker.start();
        QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 30000);
        QVERIFY(publisher.waitForEvents(10000));
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("outlive/9/event"), 4, 20000);
        QVERIFY(publisher.publishValue("{}"));
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("outlive/9/value"), 1, 10000);
        QTest::qWait(500);
        QStringList seen;
        for (const Message &m : sub.on("outlive/9/event"))
            seen << QString::fromLatin1(m.payload);
        QCOMPARE(seen, (QStringList{"{\"n\":0}", "{\"n\":1}", "{\"n\":2}", "{\"n\":3}"}));
        QCOMPARE(publisher.eventsDropped(), 0u);
    }

    // Connected, then the broker comes back wrong for a while (a certificate of
    // another CA, plain TCP on the TLS port, refusing the client): the publisher
    // says why and goes on trying, so once the broker is right again it
    // reconnects by itself and an event made meanwhile arrives once.
    void reconnectsAfterFailedReconnects_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<int>("wrong");
        QTest::addColumn<QString>("reason");
        QTest::newRow("TLS, then a certificate of another CA")
            << int(PrivateBroker::Tls) << int(PrivateBroker::TlsOtherCa) << "TLS handshake";
        QTest::newRow("TLS, then plain TCP on its port")
            << int(PrivateBroker::Tls) << int(PrivateBroker::Plain) << "TLS";
        QTest::newRow("plain, then refusing the client")
            << int(PrivateBroker::Plain) << int(PrivateBroker::Refusing) << "not authorised";
    }
    void reconnectsAfterFailedReconnects()
    {
        QFETCH(int, right);
        QFETCH(int, wrong);
        QFETCH(QString, reason);
        const bool tls = right == PrivateBroker::Tls;
        PrivateBroker broker{PrivateBroker::Listener(right)};
        Subscriber sub(broker.url(), "again/#", "qz5801-test-again");
        mqtt::PublisherSettings s = settingsFor(broker.secondUrl(tls), "again", 5);
        if (tls)
            s.caFile = qEnvironmentVariable("QZ5801_TEST_MQTT_CA").toStdString();
        mqtt::Publisher publisher(s);
        publisher.start();
        QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 10000);

        broker.restartWith(PrivateBroker::Listener(wrong));
        QTRY_VERIFY_WITH_TIMEOUT(sub.subscriptionCount() >= 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!publisher.connected(), 10000);
        publisher.publishEvent({"again/5/event", "{\"n\":1}"});
        // a reconnect has failed, and says so
        QTRY_VERIFY2_WITH_TIMEOUT(QString::fromStdString(publisher.problem()).contains(reason),
                                  publisher.problem().c_str(), 20000);
        QVERIFY(!publisher.connected());

        broker.restartWith(PrivateBroker::Listener(right));
        QTRY_VERIFY_WITH_TIMEOUT(publisher.connected(), 45000);
        QVERIFY(publisher.waitForEvents(10000));
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("again/5/event"), 1, 20000);
        QTest::qWait(500);
        QCOMPARE(sub.count("again/5/event"), 1);
        QCOMPARE(sub.on("again/5/event")[0].payload, QByteArray("{\"n\":1}"));
        QCOMPARE(publisher.problem(), std::string());
    }

    // A broker that stops reading: values beyond the backlog are skipped and
    // counted, not piled up in memory.
    void valuesBoundedWhileTheBrokerStalls()
    {
        PrivateBroker broker;
        mqtt::PublisherSettings s = settingsFor(broker.url(), "stall");
        s.valueBacklog = 8;
        mqtt::Publisher publisher(s);
        QCOMPARE(publisher.connect(10000), std::string());
        broker.freeze();
        const QByteArray big(256 * 1024, 'x'); // a few fill the socket's buffers
        int accepted = 0;
        for (int i = 0; i < 200; ++i)
            accepted += publisher.publishValue(big);
        QVERIFY2(accepted < 200, qPrintable(QString::number(accepted)));
        QCOMPARE(publisher.valuesSkipped(), std::uint64_t(200 - accepted));
        broker.crash();
    }

    // Whatever the broker does, the queue stays within its limit and says what gave way.
    void eventQueueIsBounded()
    {
        mqtt::PublisherSettings s;
        std::string problem;
        s.broker = *mqtt::parseBrokerAddress(QStringLiteral("mqtt://127.0.0.1:%1").arg(freePort()).toStdString(),
                                             problem);
        s.eventLimit = 5;
        mqtt::Publisher publisher(s);
        publisher.start();
        std::size_t dropped = 0;
        for (int i = 0; i < 8; ++i)
            dropped += publisher.publishEvent({"q/1/event", QByteArray::number(i)});
        QCOMPARE(dropped, 3u);
        QCOMPARE(publisher.eventsDropped(), 3u);
        const std::vector<mqtt::Event> left = publisher.takeUnsentEvents();
        QCOMPARE(left.size(), 5u);
        QCOMPARE(left.front().payload, QByteArray("3")); // the oldest gave way
    }
};

int main(int argc, char **argv)
{
    if (publish_test::brokerUrl().isEmpty()) {
        std::fprintf(stderr, "QZ5801_TEST_MQTT_URL is not set: run under scripts/with-mosquitto\n");
        return 77;
    }
    QCoreApplication app(argc, argv);
    TestPublisher test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_publisher.moc"
