// qz5801-cli publish and the events of write-config and restore, against a
// real mosquitto broker (scripts/with-mosquitto) and simulated transmitters.
#include "../cli/CliFixture.h"
#include "BrokerSupport.h"

#include "MemoryMap.h"
#include "NumberText.h"
#include "Publisher.h"

#include <QRegularExpression>

#include <csignal>

using namespace publish_test;

namespace {

// The value_pa text as it stands in the payload.
QByteArray valueText(const QByteArray &payload)
{
    // The capture runs from just after "value_pa": to the next comma or closing brace, so it keeps
    // the number exactly as the publisher printed it rather than as a JSON parser would give it
    // back. With no match the result is an empty array.
    const QRegularExpression re(QStringLiteral("\"value_pa\":([^,}]*)"));
    // Latin-1 both ways maps each byte to one character and back, so the captured text reaches the
    // caller byte for byte.
    return re.match(QString::fromLatin1(payload)).captured(1).toLatin1();
}

QString withPassword(const QString &url, const QString &password)
{
    QString u = url;
    const qsizetype colon = u.indexOf(':', u.indexOf("//") + 2);
    const qsizetype at = u.indexOf('@');
    return u.left(colon + 1) + password + u.mid(at);
}

QString hostPort(const QString &url) { return url.mid(url.indexOf('@') + 1); }

} // namespace

// Runs the command-line program QZ_CLI against the shared broker and reads what it published
// through a Subscriber. Messages land under prefix/serial/value, status or event, with serials
// counting up from 12345 for each attached simulated transmitter. Each case uses its own topic
// prefix, so messages and retained statuses left by other cases on the same broker are not
// counted.
class TestPublishBroker : public CliFixture {
    Q_OBJECT

    QString url = brokerUrl();

    // The caller's extra options go after the broker and topic prefix.
    QStringList publishArgs(const QString &prefix, const QStringList &more = {})
    {
        return QStringList{"publish", "--broker", url, "--topic", prefix} + more;
    }

    // A publish run in the background, for the cases that end it from outside.
    std::unique_ptr<QProcess> startPublish(const QStringList &args, const QStringList &env = {})
    {
        // The process is owned by the caller; the cases that use this end it themselves with a
        // signal or terminate().
        auto p = std::make_unique<QProcess>();
        // The extra entries are VAR=value strings handed to the fixture's environment().
        p->setProcessEnvironment(environment(env));
        p->start(QZ_CLI, args);
        // This waits only for the program to launch, not for it to reach the broker; callers wait
        // for its first message through a Subscriber instead.
        p->waitForStarted();
        return p;
    }

private slots:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }

    // One transmitter with three readings: status goes online then offline, three value payloads
    // come out in a fixed JSON shape, and the last status stays retained.
    void valuesAndStatusWithTheirPayloads()
    {
        // The subscriber is made and confirmed before the run, so nothing the run sends can slip
        // past it.
        Subscriber sub(url, "values/#");
        const Run r = run(publishArgs("values", {"--count", "3", "--interval", "0.1"}));
        QVERIFY2(r.exitCode == 0, r.err.constData());
        // The run has already exited, but delivery to the subscriber's thread may lag. This waits
        // for both statuses; the values are then counted at once on the expectation that they are
        // in by then.
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("values/12345/status"), 2, 10000);
        const QList<Message> status = sub.on("values/12345/status");
        QCOMPARE(status[0].payload, QByteArray("online"));
        QCOMPARE(status[1].payload, QByteArray("offline"));
        const QList<Message> values = sub.on("values/12345/value");
        QCOMPARE(values.size(), 3);
        // A timestamp with milliseconds and either Z or a ±hh:mm offset; anything else fails the
        // payload.
        const QRegularExpression isoWithOffset(
            QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d)$)"));
        for (const Message &m : values) {
            QJsonParseError error;
            const QJsonObject o = QJsonDocument::fromJson(m.payload, &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, m.payload.constData());
            QVERIFY2(isoWithOffset.match(o["time"].toString()).hasMatch(), m.payload.constData());
            const QByteArray text = valueText(m.payload);
            // Round trip: the printed text, read back as a float and formatted with
            // shortestFloatText, must come out unchanged. Any text that differs from that shortest
            // form fails.
            QCOMPARE(QByteArray::fromStdString(shortestFloatText(std::strtof(text.constData(), nullptr))), text);
            const QJsonArray outputs = o["outputs"].toArray();
            // Three lamp outputs per reading, each a JSON boolean.
            QCOMPARE(outputs.size(), 3);
            for (const QJsonValue &v : outputs)
                QVERIFY(v.isBool());
        }
        // the status stays retained for whoever subscribes later
        Subscriber late(url, "values/+/status");
        // A subscriber that arrives after the run still gets exactly one status, delivered as a
        // retained copy.
        QTRY_COMPARE_WITH_TIMEOUT(late.count("values/12345/status"), 1, 10000);
        QVERIFY(late.on("values/12345/status")[0].retained);
        QCOMPARE(late.on("values/12345/status")[0].payload, QByteArray("offline"));
    }

    // A reading that is no number still makes valid JSON (null), and the lamps
    // keep what they showed; the readings either side are published as read.
    void readingThatIsNoNumber()
    {
        // Three scripted readings, the middle one not a number.
        Subscriber sub(url, "nan/#");
        // One reading per line. The assertions below expect them in this order: 10000, null,
        // 90000.
        writeBytes(dir->filePath("script.txt"), "10000\nnan\n90000\n");
        const Run r = run(publishArgs("nan", {"--count", "3", "--interval", "0.1"}),
                          {"QZSIM_VALUE_SCRIPT=" + dir->filePath("script.txt")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("nan/12345/value"), 3, 10000);
        QList<QJsonObject> values;
        for (const Message &m : sub.on("nan/12345/value")) {
            QJsonParseError error;
            values << QJsonDocument::fromJson(m.payload, &error).object();
            QVERIFY2(error.error == QJsonParseError::NoError, m.payload.constData());
        }
        QCOMPARE(values[0]["value_pa"].toDouble(), 10000.0);
        QVERIFY(values[1]["value_pa"].isNull());
        QCOMPARE(values[2]["value_pa"].toDouble(), 90000.0);
        // The non-number reading carries the same outputs array as the reading before it.
        QCOMPARE(values[1]["outputs"], values[0]["outputs"]);
    }

    // A write and then a restore each publish one event, with enough in them to tie the restore to
    // the write's record.
    void writeAndRestorePublishTheirEvents()
    {
        Subscriber sub(url, "events/#");
        const QStringList broker{"--broker", url, "--topic", "events"};
        // Both commands get the same broker and prefix, so their events share the topic
        // events/12345/event.
        Run r = run(QStringList{"write-config", newFile()} + broker);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        r = run(QStringList{"restore"} + broker);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("events/12345/event"), 2, 10000);
        // A short extra wait after the count reaches 2 gives a duplicate time to arrive before the
        // exact size check.
        QTest::qWait(300);
        const QList<Message> events = sub.on("events/12345/event");
        QCOMPARE(events.size(), 2); // each once
        const QJsonObject written = QJsonDocument::fromJson(events[0].payload).object();
        QCOMPARE(written["operation"].toString(), QStringLiteral("write-config"));
        QCOMPARE(written["result"].toString(), QStringLiteral("written"));
        QCOMPARE(written["serial"].toInt(), 12345);
        QVERIFY(written["record"].toInteger() > 0);
        QVERIFY(written["file_sha256"].toString().size() == 64);
        // The write's event describes the change in words; this exact line must be in the raw
        // payload.
        QVERIFY2(events[0].payload.contains("output 1 higher 60000 Pa -> 65000 Pa"), events[0].payload.constData());
        QVERIFY(!written.contains("before") && !written.contains("after"));
        const QJsonObject restored = QJsonDocument::fromJson(events[1].payload).object();
        QCOMPARE(restored["operation"].toString(), QStringLiteral("restore"));
        // The restore names the record number of the write it went back to.
        QCOMPARE(restored["restored_from"].toInteger(), written["record"].toInteger());
        // no status from a write: that belongs to publish and the window
        QCOMPARE(sub.count("events/12345/status"), 0);
        // QZ5801_MQTT stands for --broker
        r = run({"write-config", newFile(), "--topic", "events"}, {"QZ5801_MQTT=" + url});
        // The broker comes only from QZ5801_MQTT here, and it still yields a third event on the
        // same topic.
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("events/12345/event"), 3, 10000);
    }

    // A verification's record goes out as the writes' do: what and how it ended,
    // its certificate and data hash, not its data.
    void verificationPublishesItsEvent()
    {
        // A verification run also publishes one event, but only hashes and outcome, never the
        // readings.
        Subscriber sub(url, "verified/#");
        // A single scripted reading of 0, matching the one point 0,0.
        writeBytes(dir->filePath("script.txt"), "0\n");
        QProcess p;
        p.setProcessEnvironment(environment({"QZSIM_VALUE_SCRIPT=" + dir->filePath("script.txt")}));
        // One point, one reading, no wait between readings, so the run ends quickly.
        p.start(QZ_CLI, {"verify", "--points", "0,0", "--readings", "1", "--interval-ms", "0", "--broker", url,
                         "--topic", "verified"});
        // Two newlines are its standard-input answers. Closing the write channel means any further
        // read meets end of input instead of hanging the 60 s wait.
        p.write("\n\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("verified/12345/event"), 1, 10000);
        const QByteArray payload = sub.on("verified/12345/event")[0].payload;
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        QCOMPARE(o["operation"].toString(), QStringLiteral("verification"));
        QCOMPARE(o["result"].toString(), QStringLiteral("passed"));
        QCOMPARE(o["kind"].toString(), QStringLiteral("verification"));
        QCOMPARE(o["data_sha256"].toString().size(), 64);
        QVERIFY(o["record"].toInteger() > 0);
        // The data arrays stay out of the payload; only its data_sha256 stands for them.
        QVERIFY2(!payload.contains("readings_pa") && !payload.contains("reference_pa"), payload.constData());
    }

    // SIGKILL gives the publisher no chance to send its own offline. The second status can only be
    // the last will the broker sends for the dropped connection.
    void lastWillWhenKilled()
    {
        Subscriber sub(url, "will/#");
        auto p = startPublish(publishArgs("will", {"--interval", "0.1"}));
        // Waiting for a value first makes sure the connection, and with it the will, is registered
        // before the kill.
        QTRY_VERIFY_WITH_TIMEOUT(sub.count("will/12345/value") > 0, 10000);
        ::kill(pid_t(p->processId()), SIGKILL);
        p->waitForFinished();
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("will/12345/status"), 2, 10000);
        QCOMPARE(sub.on("will/12345/status").last().payload, QByteArray("offline"));
    }

    // Every signal is tried with one transmitter and with three under --all.
    void endsOnSignalWithOffline_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("devices"); // more than one: --all
        QTest::newRow("SIGINT") << int(SIGINT) << 1;
        QTest::newRow("SIGTERM") << int(SIGTERM) << 1;
        QTest::newRow("SIGINT, --all") << int(SIGINT) << 3;
        QTest::newRow("SIGTERM, --all") << int(SIGTERM) << 3;
    }
    void endsOnSignalWithOffline()
    {
        QFETCH(int, signal);
        QFETCH(int, devices);
        // A prefix unique to each row, e.g. "signal15-3" for SIGTERM with three devices, so
        // retained statuses of other rows are not counted.
        const QByteArray prefix = "signal" + QByteArray::number(signal) + "-" + QByteArray::number(devices);
        Subscriber sub(url, prefix + "/#");
        QStringList args = publishArgs(QString::fromLatin1(prefix), {"--interval", "0.1"});
        if (devices > 1)
            args << "--all";
        auto p = startPublish(args, {QStringLiteral("QZSIM_DEVICES=%1").arg(devices)});
        // Every transmitter must have published a value, so all connections are up before the
        // signal.
        for (int i = 0; i < devices; ++i)
            QTRY_VERIFY_WITH_TIMEOUT(sub.count(prefix + "/" + QByteArray::number(12345 + i) + "/value") > 0, 10000);
        ::kill(pid_t(p->processId()), signal);
        QVERIFY(p->waitForFinished(10000));
        // NormalExit means the program caught the signal and exited by itself instead of being
        // killed by it.
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        // 128 plus the signal number: 130 for SIGINT, 143 for SIGTERM.
        QCOMPARE(p->exitCode(), 128 + signal);
        for (int i = 0; i < devices; ++i) {
            const QByteArray status = prefix + "/" + QByteArray::number(12345 + i) + "/status";
            // Each transmitter's own session sends online and then offline; the last must be
            // offline.
            QTRY_COMPARE_WITH_TIMEOUT(sub.count(status), 2, 10000);
            QCOMPARE(sub.on(status).last().payload, QByteArray("offline"));
        }
    }

    // publish ends with exit 2 and says why; a write goes on and keeps its event.
    void refusals_data()
    {
        const QString password = url.section(':', 2).section('@', 0, 0);
        // freePort hands back a port nobody listens on, so a connect there is refused.
        const QString closed = QStringLiteral("mqtt://127.0.0.1:%1").arg(freePort());
        const QString tls = tlsBrokerUrl();
        const QString ca = qEnvironmentVariable("QZ5801_TEST_MQTT_CA");
        const QString otherCa = qEnvironmentVariable("QZ5801_TEST_MQTT_OTHER_CA");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("env");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << QStringList{"--broker", withPassword(url, "wrong")} << QStringList{}
                                        << "not authorised";
        QTest::newRow("password from the environment, wrong")
            << QStringList{"--broker", "mqtt://qz5801@" + hostPort(url)}
            << QStringList{"QZ5801_MQTT_PASSWORD=env-secret-7f3a"} << "not authorised";
        QTest::newRow("no broker") << QStringList{"--broker", closed} << QStringList{} << "Connection refused";
        QTest::newRow("no broker, TLS") << QStringList{"--broker", "mqtts://" + closed.mid(7), "--tls-ca", ca}
                                        << QStringList{} << "could not be made";
        QTest::newRow("TLS with another CA") << QStringList{"--broker", tls, "--tls-ca", otherCa} << QStringList{}
                                             << "TLS handshake failed";
        QTest::newRow("plain to the TLS port") << QStringList{"--broker", "mqtt://" + tls.mid(8)} << QStringList{}
                                               << "a TLS port? use mqtts://";
        // mid(7) keeps user, password, host and port; only the scheme changes to TLS.
        QTest::newRow("TLS to the plain port") << QStringList{"--broker", "mqtts://" + url.mid(7), "--tls-ca", ca}
                                               << QStringList{} << "TLS handshake failed";
        Q_UNUSED(password);
    }
    // Each way of failing is run for one transmitter and for two under --all. Both must exit 2,
    // give the reason, and never print the password. A write-config with the same options still
    // succeeds and keeps its event.
    void refusals()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, env);
        QFETCH(QString, reason);
        const QString password = url.section(':', 2).section('@', 0, 0);
        const Run r = run(QStringList{"publish", "--count", "1"} + options, env);
        QCOMPARE(r.exitCode, 2);
        const Run all = run(QStringList{"publish", "--all", "--count", "1"} + options, env + QStringList{"QZSIM_DEVICES=2"});
        QCOMPARE(all.exitCode, 2);
        // With --all, the second transmitter's failure is reported under its own serial.
        QVERIFY2(all.err.contains("12346: cannot connect to"), all.err.constData());
        QVERIFY2(r.err.contains("cannot connect to") && r.err.contains(reason.toUtf8()), r.err.constData());
        // Neither output stream may contain the shared broker's password.
        QVERIFY(!r.err.contains(password.toUtf8()) && !r.out.contains(password.toUtf8()));
        QVERIFY(!r.err.contains("env-secret") && !all.err.contains("env-secret"));

        const Run w = run(QStringList{"write-config", newFile()} + options, env);
        QVERIFY2(w.exitCode == 0, w.err.constData());
        // The transmitter's memory holding the float 1500 at kSpecificGravity shows the write
        // reached the device even though publishing failed.
        QCOMPARE(memory().mid(memmap::kSpecificGravity, 4), floatBytes(1500));
        QVERIFY2(w.err.contains("kept to be published later"), w.err.constData());
        QVERIFY(!w.err.contains(password.toUtf8()) && !w.err.contains("env-secret"));
    }

    // Accepted by the broker however the password and the TLS are given; the
    // password never shows in what the run prints.
    void connectsWithEachWayOfGivingIt_data()
    {
        const QString password = url.section(':', 2).section('@', 0, 0);
        const QString tls = tlsBrokerUrl();
        const QString ca = qEnvironmentVariable("QZ5801_TEST_MQTT_CA");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("env");
        // Five ways of giving the address, password and TLS; each must reach the broker.
        QTest::newRow("password in the address") << QStringList{"--broker", url} << QStringList{};
        QTest::newRow("password from QZ5801_MQTT_PASSWORD")
            << QStringList{"--broker", "mqtt://qz5801@" + hostPort(url)}
            << QStringList{"QZ5801_MQTT_PASSWORD=" + password};
        QTest::newRow("broker from QZ5801_MQTT") << QStringList{} << QStringList{"QZ5801_MQTT=" + url};
        QTest::newRow("TLS with the broker's CA") << QStringList{"--broker", tls, "--tls-ca", ca} << QStringList{};
        QTest::newRow("TLS, password from QZ5801_MQTT_PASSWORD")
            << QStringList{"--broker", "mqtts://qz5801@" + hostPort(tls), "--tls-ca", ca}
            << QStringList{"QZ5801_MQTT_PASSWORD=" + password};
    }
    // For each row, a publish run and then a write-config run go through the same options. Two
    // values, a final offline and one event must arrive, with the password printed nowhere.
    void connectsWithEachWayOfGivingIt()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, env);
        const QString password = url.section(':', 2).section('@', 0, 0);
        // The static counter gives each row its own prefix (ways1, ways2, …), so a retained status
        // from an earlier row is not delivered to this row's subscriber.
        static int n = 0;
        const QByteArray prefix = "ways" + QByteArray::number(++n);
        Subscriber sub(url, prefix + "/#");
        const QStringList topic{"--topic", QString::fromLatin1(prefix)};
        const Run r = run(QStringList{"publish", "--count", "2", "--interval", "0.1"} + options + topic, env);
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const Run w = run(QStringList{"write-config", newFile()} + options + topic, env);
        QVERIFY2(w.exitCode == 0, w.err.constData());
        // The event arriving directly shows it was sent live.
        QTRY_COMPARE_WITH_TIMEOUT(sub.count(prefix + "/12345/event"), 1, 10000);
        QCOMPARE(sub.count(prefix + "/12345/value"), 2);
        QCOMPARE(sub.on(prefix + "/12345/status").last().payload, QByteArray("offline"));
        for (const QByteArray &text : {r.out, r.err, w.out, w.err})
            QVERIFY2(!text.contains(password.toUtf8()), text.constData());
        // The absence of this line confirms it was not queued.
        QVERIFY2(!w.err.contains("kept to be published later"), w.err.constData());
    }

    // The other commands' ways of choosing a transmitter choose the subtree.
    void publishesTheChosenTransmitter_data()
    {
        // Each choice names the transmitter whose serial should appear; device 1 and location 1-2
        // both select 12346.
        QTest::addColumn<QStringList>("choice");
        QTest::addColumn<int>("serial");
        QTest::newRow("--device 1") << QStringList{"--device", "1"} << 12346;
        QTest::newRow("--serial 12347") << QStringList{"--serial", "12347"} << 12347;
        QTest::newRow("--location 1-2") << QStringList{"--location", "1-2"} << 12346;
    }
    // With three transmitters attached, only the chosen one publishes.
    void publishesTheChosenTransmitter()
    {
        QFETCH(QStringList, choice);
        QFETCH(int, serial);
        static int n = 0;
        const QByteArray prefix = "choice" + QByteArray::number(++n);
        Subscriber sub(url, prefix + "/#");
        const Run r = run(publishArgs(QString::fromLatin1(prefix), QStringList{"--count", "2", "--interval", "0.1"} + choice),
                          {"QZSIM_DEVICES=3"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        const QByteArray base = prefix + "/" + QByteArray::number(serial);
        QTRY_COMPARE_WITH_TIMEOUT(sub.count(base + "/status"), 2, 10000);
        QCOMPARE(sub.count(base + "/value"), 2);
        // Two statuses plus two values make four; any message from another serial would raise the
        // count.
        QCOMPARE(sub.messages().size(), 4); // nothing under any other serial number
        // several attached and none chosen: publish names them and publishes nothing
        const Run none = run(publishArgs(QString::fromLatin1(prefix), {"--count", "1"}), {"QZSIM_DEVICES=3"});
        // Several attached and none chosen is an error, exit 2, and the message points to --all.
        QCOMPARE(none.exitCode, 2);
        QVERIFY2(none.err.contains("(or use --all)"), none.err.constData());
    }

    // A broker that takes the connection and never answers: the write is done,
    // its event kept, and the command ends after its short wait.
    void silentBrokerDoesNotHoldAWrite()
    {
        // A listening socket that nobody accepts from. The kernel completes the TCP handshake, so
        // the connect succeeds but no MQTT answer ever comes.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        // Binding port 0 lets the kernel pick a free port, which getsockname then reads back.
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
        QCOMPARE(::listen(listener, 4), 0); // the kernel accepts; nobody reads
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&a), &size);
        const QString silent = QStringLiteral("mqtt://127.0.0.1:%1").arg(ntohs(a.sin_port));
        // run() returns only after write-config exits, so the listener must stay open until then
        // and is closed afterwards.
        const Run w = run({"write-config", newFile(), "--broker", silent, "--topic", "silent"});
        ::close(listener);
        QVERIFY2(w.exitCode == 0, w.err.constData());
        QCOMPARE(memory().mid(memmap::kSpecificGravity, 4), floatBytes(1500));
        // Both messages must appear: the timeout was hit, and the event went to the queue.
        QVERIFY2(w.err.contains("no answer within") && w.err.contains("kept to be published later"), w.err.constData());
        Subscriber sub(url, "silent/#");
        // The next run that reaches the real broker sends the kept event, under the "silent"
        // prefix it was written with.
        QCOMPARE(run(publishArgs("silent", {"--count", "1"})).exitCode, 0);
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("silent/12345/event"), 1, 10000);
    }

    // The queue file full: the oldest event gives way, and the run says so.
    void fullQueueFileSaysWhatWasDropped()
    {
        // The queue file the runs read and rewrite lives under the fixture's dir in qz5801/.
        QVERIFY(QDir().mkpath(dir->filePath("qz5801")));
        QByteArray lines;
        // Fills it with 1000 events, one per line, as topic, tab, payload.
        for (int i = 0; i < 1000; ++i)
            lines += "full/12345/event\t{\"n\":" + QByteArray::number(i) + "}\n";
        writeBytes(dir->filePath("qz5801/mqtt-events.queue"), lines);
        const QString closed = QStringLiteral("mqtt://127.0.0.1:%1").arg(freePort());
        // With no broker, the write's event must join the queue. 1000 plus 1 is over the limit, so
        // one event goes.
        const Run w = run({"write-config", newFile(), "--broker", closed, "--topic", "full"});
        QVERIFY2(w.exitCode == 0, w.err.constData());
        QVERIFY2(w.err.contains("1000 events are kept") && w.err.contains("the 1 oldest were dropped"), w.err.constData());
        const QByteArray kept = fileBytes(dir->filePath("qz5801/mqtt-events.queue"));
        // Still 1000 lines, and the dropped one is the oldest, {"n":0}.
        QCOMPARE(kept.count('\n'), 1000);
        QVERIFY(!kept.contains("{\"n\":0}"));
        QVERIFY(kept.contains("\"operation\":\"write-config\""));
    }

    // What a write could not publish goes out with the next run that reaches the broker, once.
    void keptEventsGoOutLater()
    {
        // Both runs fail to connect, so two events are kept in their order.
        const QString closed = QStringLiteral("mqtt://127.0.0.1:%1").arg(freePort());
        QCOMPARE(run({"write-config", newFile(), "--broker", closed, "--topic", "later"}).exitCode, 0);
        QCOMPARE(run({"restore", "--broker", closed, "--topic", "later"}).exitCode, 0);
        Subscriber sub(url, "later/#");
        const Run r = run(publishArgs("later", {"--count", "1"}));
        QVERIFY2(r.exitCode == 0, r.err.constData());
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("later/12345/event"), 2, 10000);
        // They go out oldest first: the write before the restore.
        QCOMPARE(QJsonDocument::fromJson(sub.on("later/12345/event")[0].payload)["operation"].toString(),
                 QStringLiteral("write-config"));
        QCOMPARE(run(publishArgs("later", {"--count", "1"})).exitCode, 0);
        QTest::qWait(300);
        // A second successful run sends nothing more, since the kept events left the queue once
        // sent.
        QCOMPARE(sub.count("later/12345/event"), 2);
    }

    // Eight transmitters under --all, each with its own two statuses and five values.
    void allEightTransmitters()
    {
        Subscriber sub(url, "all/#");
        const Run r = run(publishArgs("all", {"--all", "--count", "5", "--interval", "0.1"}), {"QZSIM_DEVICES=8"});
        QVERIFY2(r.exitCode == 0, r.err.constData());
        for (int serial = 12345; serial < 12345 + 8; ++serial) {
            const QByteArray base = "all/" + QByteArray::number(serial);
            QTRY_COMPARE_WITH_TIMEOUT(sub.count(base + "/status"), 2, 10000);
            QCOMPARE(sub.count(base + "/value"), 5);
            QCOMPARE(sub.on(base + "/status").last().payload, QByteArray("offline"));
        }
    }

    // The broker goes away and comes back while publish runs: values resume, and
    // the event of a write made meanwhile arrives once.
    void brokerRestartMidRun()
    {
        // A private broker, because the test stops and restarts it. Its persistence keeps the
        // subscriber's session through the restart.
        PrivateBroker broker;
        // The client id makes the session persistent, so QoS 1 messages sent while the subscriber
        // is cut off are kept for it. It reconnects every second on its own.
        Subscriber sub(broker.url(), "restart/#", "qz5801-test-restart");
        auto p = startPublish({"publish", "--broker", broker.url(), "--topic", "restart", "--interval", "0.1"});
        QTRY_VERIFY_WITH_TIMEOUT(sub.count("restart/12345/value") >= 3, 10000);
        broker.stop();
        // The publish process stays running throughout; only the write needs the broker now and
        // finds it stopped.
        const Run w = run({"write-config", newFile(), "--broker", broker.url(), "--topic", "restart"});
        QVERIFY2(w.exitCode == 0, w.err.constData());
        QVERIFY2(w.err.contains("kept to be published later"), w.err.constData());
        const int before = sub.count("restart/12345/value");
        broker.start();
        // At least five new values after the restart prove the running publisher reconnected;
        // reconnect delays make the long timeout necessary.
        QTRY_VERIFY_WITH_TIMEOUT(sub.count("restart/12345/value") >= before + 5, 60000);
        // No other run follows, so the event can only have been sent by the still-running publish
        // from the queue.
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("restart/12345/event"), 1, 20000);
        QTest::qWait(2500); // the spool is looked at every 2 s: nothing sent twice
        QCOMPARE(sub.count("restart/12345/event"), 1);
        // The latest status after reconnecting is online again, not the will's offline.
        QCOMPARE(sub.on("restart/12345/status").last().payload, QByteArray("online"));
        p->terminate();
        QVERIFY(p->waitForFinished(10000));
        // terminate() sends SIGTERM, so the exit code is 128 + 15 = 143.
        QCOMPARE(p->exitCode(), 143);
    }
};

// Without the shared broker's address the suite runs no case and returns 77 straight away.
int main(int argc, char **argv)
{
    if (publish_test::brokerUrl().isEmpty()) {
        std::fprintf(stderr, "QZ5801_TEST_MQTT_URL is not set: run under scripts/with-mosquitto\n");
        return 77;
    }
    // QCoreApplication is enough: the cases need an event loop for the QTRY_ waits, not widgets.
    QCoreApplication app(argc, argv);
    TestPublishBroker test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_publish_broker.moc"
