// The window's publisher on: each poll's value and lamps, its status and the
// journal's records from the window's own polls (a verification run's too),
// with not one request more; the password, refusals, TLS and a broker restart
// under the window.
#include "WindowPublishFixture.h"

#include "VerificationDialog.h"
#include "VerificationTools.h"

#include <QSpinBox>

class WindowPublishTest : public WindowPublishFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The password is asked once per run, by a box of its own; never written anywhere.
    void passwordAskedOncePerRun()
    {
        if (brokerUrl().isEmpty())
            QSKIP("QZ5801_TEST_MQTT_URL is not set: run under scripts/with-mosquitto");
        QVERIFY(linkChannel());
        const QString url = brokerUrl();
        const QString password = url.section(':', 2).section('@', 0, 0);
        Subscriber sub(url, "asked/#");
        ConfigHome home;
        auto w = stillWindow();
        auto *p = publisherOn(*w, MqttSettings{true, "mqtt://" + url.mid(url.indexOf('@') + 1),
                                               QStringLiteral("asked"), QStringLiteral("qz5801"), QString()});
        QVERIFY(p);
        int asked = 0;
        DialogHooks hooks = setDialogHooks({});
        DialogHooks mine = hooks;
        mine.execDialog = [&](QDialog &d) {
            ++asked;
            auto *edit = d.findChild<QLineEdit *>();
            [&] {
                QVERIFY(edit);
                QCOMPARE(edit->echoMode(), QLineEdit::Password);
                QCOMPARE(edit->accessibleName(), QStringLiteral("Password"));
            }();
            edit->setText(password);
            d.accept();
            return d.result();
        };
        setDialogHooks(mine);
        w->CCmPoStartu();
        w->CmDeviceInfo();
        QCOMPARE(asked, 1);
        QTRY_COMPARE_WITH_TIMEOUT(p->status->text(), QStringLiteral("MQTT: connected"), 10000);
        // the prefix changed: published again, under the new one, without asking again
        mine.execDialog = [&](QDialog &d) {
            if (d.objectName() != QLatin1String("publishDialog"))
                return ++asked, int(QDialog::Rejected);
            d.findChild<QLineEdit *>("prefix")->setText("asked/again");
            d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            return d.result();
        };
        setDialogHooks(mine);
        p->menuItem->trigger();
        setDialogHooks(hooks);
        QCOMPARE(asked, 1);
        QTRY_COMPARE_WITH_TIMEOUT(p->status->text(), QStringLiteral("MQTT: connected"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("asked/again/12345/status"), 1, 10000);
        QCOMPARE(sub.on("asked/12345/status").last().payload, QByteArray("offline"));
        QVERIFY(!readBytes(dir.filePath(QStringLiteral("publisher-%1.ini").arg(files))).contains(password.toUtf8()));
        w.reset();
    }

    // mqtts:// with the CA file of the dialog: connected, its status published.
    void tlsWithTheBrokersCa()
    {
        if (brokerUrl().isEmpty())
            QSKIP("QZ5801_TEST_MQTT_URL is not set: run under scripts/with-mosquitto");
        QVERIFY(linkChannel());
        const QString url = brokerUrl();
        const QString tls = tlsBrokerUrl();
        qputenv("QZ5801_MQTT_PASSWORD", url.section(':', 2).section('@', 0, 0).toUtf8());
        Subscriber sub(url, "tls/#");
        ConfigHome home;
        auto w = stillWindow();
        const MqttSettings s{true, "mqtts://" + tls.mid(tls.indexOf('@') + 1), QStringLiteral("tls"), QStringLiteral("qz5801"),
                             qEnvironmentVariable("QZ5801_TEST_MQTT_CA")};
        auto *p = publisherOn(*w, s);
        QVERIFY(p);
        w->CCmPoStartu();
        w->CmDeviceInfo();
        QTRY_COMPARE_WITH_TIMEOUT(p->status->text(), QStringLiteral("MQTT: connected"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("tls/12345/status"), 1, 10000);
        QCOMPARE(sub.on("tls/12345/status")[0].payload, QByteArray("online"));
        w.reset();
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("tls/12345/status"), 2, 10000);
    }

    // A mistyped password: confirming the dialog asks again, and the right one connects.
    void mistypedPasswordAskedAgain()
    {
        if (brokerUrl().isEmpty())
            QSKIP("QZ5801_TEST_MQTT_URL is not set: run under scripts/with-mosquitto");
        QVERIFY(linkChannel());
        const QString url = brokerUrl();
        const QString password = url.section(':', 2).section('@', 0, 0);
        ConfigHome home;
        auto w = stillWindow();
        auto *p = publisherOn(*w, MqttSettings{true, "mqtt://" + url.mid(url.indexOf('@') + 1),
                                               QStringLiteral("retyped"), QStringLiteral("qz5801"), QString()});
        QVERIFY(p);
        QStringList typed{QStringLiteral("mistyped"), password};
        int asked = 0;
        DialogHooks hooks = setDialogHooks({});
        DialogHooks mine = hooks;
        mine.execDialog = [&](QDialog &d) {
            if (d.objectName() == QLatin1String("publishDialog")) {
                d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click(); // nothing changed
                return d.result();
            }
            d.findChild<QLineEdit *>()->setText(typed.value(asked++));
            d.accept();
            return d.result();
        };
        setDialogHooks(mine);
        w->CCmPoStartu();
        w->CmDeviceInfo();
        QTRY_VERIFY_WITH_TIMEOUT(p->status->toolTip().contains(QStringLiteral("not authorised")), 10000);
        QCOMPARE(asked, 1);
        p->menuItem->trigger();
        QCOMPARE(asked, 2);
        QTRY_COMPARE_WITH_TIMEOUT(p->status->text(), QStringLiteral("MQTT: connected"), 10000);
        // connected: confirming again changes nothing and asks nothing
        p->menuItem->trigger();
        setDialogHooks(hooks);
        QCOMPARE(asked, 2);
        QVERIFY(p->status->toolTip().isEmpty());
        w.reset();
    }

    // The broker restarted under a publishing window: the status bar follows it,
    // and a write's event made while it was away arrives once it is back.
    void brokerRestartUnderTheWindow()
    {
        if (brokerUrl().isEmpty())
            QSKIP("QZ5801_TEST_MQTT_URL is not set: run under scripts/with-mosquitto");
        QVERIFY(linkChannel());
        PrivateBroker broker;
        Subscriber sub(broker.url(), "restarted/#", "qz5801-test-window-restart");
        ConfigHome home;
        auto w = stillWindow();
        journal::Address address;
        address.path = dir.filePath(QStringLiteral("restart.sqlite"));
        auto *journal = new TWindowJournal(*w, address);
        auto *p = publisherOn(*w, MqttSettings{true, broker.url(), QStringLiteral("restarted"), QString(), QString()},
                              journal);
        QVERIFY(p);
        w->CCmPoStartu();
        w->CmDeviceInfo();
        QTRY_COMPARE_WITH_TIMEOUT(p->status->text(), QStringLiteral("MQTT: connected"), 10000);
        broker.stop();
        QTRY_COMPARE_WITH_TIMEOUT(p->status->text(), QStringLiteral("MQTT: not connected"), 10000);
        w->higherValue1 = 62000;
        w->CmKonfigurace();
        QCOMPARE(simtest::memoryFloat(71), 62000.0f);
        broker.start();
        QTRY_COMPARE_WITH_TIMEOUT(p->status->text(), QStringLiteral("MQTT: connected"), 40000);
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("restarted/12345/event"), 1, 20000);
        QCOMPARE(QJsonDocument::fromJson(sub.on("restarted/12345/event")[0].payload)["operation"].toString(),
                 QStringLiteral("window write"));
        journal->waitForRecords();
        w.reset();
    }

    // A broker that refuses or is not there: "not connected", with the reason where a
    // pointer or a screen reader finds it; the window's writes go on.
    void refusalSaysWhy_data()
    {
        const QString url = brokerUrl();
        const QString tls = tlsBrokerUrl();
        QTest::addColumn<QString>("broker");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong password") << "mqtt://qz5801@" + url.mid(url.indexOf('@') + 1) << "wrong"
                                        << "not authorised";
        QTest::newRow("no broker") << QStringLiteral("mqtt://127.0.0.1:%1").arg(freePort()) << "" << "Connection refused";
        QTest::newRow("TLS to the plain port") << "mqtts://" + url.mid(url.indexOf('@') + 1) << "" << "TLS";
        QTest::newRow("plain to the TLS port") << "mqtt://" + tls.mid(tls.indexOf('@') + 1) << "" << "TLS port";
    }
    void refusalSaysWhy()
    {
        if (brokerUrl().isEmpty())
            QSKIP("QZ5801_TEST_MQTT_URL is not set: run under scripts/with-mosquitto");
        QFETCH(QString, broker);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        QVERIFY(linkChannel());
        qputenv("QZ5801_MQTT_PASSWORD", password.toUtf8());
        ConfigHome home;
        auto w = stillWindow();
        auto *p = publisherOn(*w, MqttSettings{true, broker, QStringLiteral("refused"),
                                               password.isEmpty() ? QString() : QStringLiteral("qz5801"), QString()});
        QVERIFY(p);
        w->CCmPoStartu();
        w->CmDeviceInfo();
        QVERIFY(p->publishing());
        QTRY_VERIFY2_WITH_TIMEOUT(p->status->toolTip().contains(reason), qPrintable(p->status->toolTip()), 15000);
        QCOMPARE(p->status->text(), QStringLiteral("MQTT: not connected"));
        QCOMPARE(p->status->accessibleDescription(), p->status->toolTip());
        QVERIFY(!p->status->toolTip().contains(QStringLiteral("wrong")));
        // a write is not held up by the broker
        w->higherValue1 = 61000;
        w->CmKonfigurace();
        QCOMPARE(simtest::memoryFloat(71), 61000.0f);
        w.reset();
    }

    void publishesFromTheWindowsOwnPolls()
    {
        if (brokerUrl().isEmpty())
            QSKIP("QZ5801_TEST_MQTT_URL is not set: run under scripts/with-mosquitto");
        QString problem;
        const PublishChannelFactory factory = loadPublishChannel(QStringLiteral(QZ_CHANNEL_DIR "/"), problem);
        QVERIFY2(factory, qPrintable(problem));
        setLinkedPublishChannelFactory(factory);

        // the same three ticks without the publisher, for the requests they send
        QList<QByteArray> plain;
        {
            ConfigHome home;
            auto w = stillWindow();
            w->CCmPoStartu();
            w->CmDeviceInfo();
            plain = threeTicks(*w);
        }
        delete theLink;
        theLink = nullptr;
        qzsim_reset();

        const QString url = brokerUrl();
        const QString password = url.section(':', 2).section('@', 0, 0);
        const QString path = dir.filePath("on.ini");
        QVERIFY(writeMqttSettings(path, MqttSettings{true, "mqtt://" + url.mid(url.indexOf('@') + 1),
                                                     QStringLiteral("window"), QStringLiteral("qz5801"), QString()}));
        qputenv("QZ5801_MQTT_PASSWORD", password.toUtf8());
        Subscriber sub(url, "window/#");
        ConfigHome home;
        auto w = stillWindow();
        journal::Address address;
        address.path = dir.filePath(QStringLiteral("window.sqlite"));
        auto *journal = new TWindowJournal(*w, address);
        auto *p = new TWindowPublisher(*w, journal, path);
        w->CCmPoStartu();
        QVERIFY(!p->publishing()); // no serial number yet
        QVERIFY(!p->status->isHidden());
        QCOMPARE(p->status->text(), QStringLiteral("MQTT: not connected"));
        w->CmDeviceInfo();
        QVERIFY(p->publishing());
        QTRY_COMPARE_WITH_TIMEOUT(p->status->text(), QStringLiteral("MQTT: connected"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("window/12345/status"), 1, 10000);
        QCOMPARE(sub.on("window/12345/status")[0].payload, QByteArray("online"));

        QCOMPARE(threeTicks(*w), plain);
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("window/12345/value"), 3, 10000);
        const QJsonObject last = QJsonDocument::fromJson(sub.on("window/12345/value").last().payload).object();
        QCOMPARE(last["outputs"].toArray(), (QJsonArray{w->AHMLed1->value() != 0, w->AHMLed2->value() != 0,
                                                         w->AHMLed3->value() != 0}));

        w->higherValue1 = 61000;
        w->CmKonfigurace();
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("window/12345/event"), 1, 10000);
        const QJsonObject event = QJsonDocument::fromJson(sub.on("window/12345/event")[0].payload).object();
        QCOMPARE(event["operation"].toString(), QStringLiteral("window write"));
        QCOMPARE(event["result"].toString(), QStringLiteral("written"));
        QCOMPARE(event["serial"].toInt(), 12345);

        // a zero correction, confirmed: its own event, with the offset it wrote
        qzsim_set_value(12);
        w->CmKorekce();
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("window/12345/event"), 2, 10000);
        const QByteArray zeroPayload = sub.on("window/12345/event")[1].payload;
        const QJsonObject zero = QJsonDocument::fromJson(zeroPayload).object();
        QCOMPARE(zero["operation"].toString(), QStringLiteral("zero correction"));
        QCOMPARE(zero["result"].toString(), QStringLiteral("written"));
        QCOMPARE(zero["changes"].toArray().size(), 1);
        QVERIFY2(zero["changes"].toArray()[0].toString().startsWith(QStringLiteral("zero offset 0 Pa -> ")),
                 zeroPayload.constData());

        // a verification run in the window, on its polls: the run's record, its event
        DialogHooks hooks = setDialogHooks({});
        hooks.saveFile = [](QWidget *, const FileDialogRequest &) { return QString(); }; // no certificate
        setDialogHooks(hooks);
        auto *tools = new TVerificationTools(*w);
        tools->menuVerification->trigger();
        TVerificationDialog &d = *tools->dialog;
        d.pointsEdit->setText(QStringLiteral("0,100"));
        d.readingsSpin->setValue(1);
        d.operatorEdit->setText(QStringLiteral("Jana"));
        QTest::mouseClick(d.startButton, Qt::LeftButton);
        for (float pascal : {0.0f, 100000.0f}) { // 0 and 100 % of the range
            QTest::keyClick(d.referenceEdit, Qt::Key_Return); // the nominal value
            qzsim_set_value(pascal);
            w->Timer1Timer();
        }
        QCOMPARE(d.session.state(), verification::Session::State::PhaseDone);
        QTest::mouseClick(d.finishButton, Qt::LeftButton);
        QTRY_VERIFY(d.journaled);
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("window/12345/event"), 3, 10000);
        const QByteArray runPayload = sub.on("window/12345/event")[2].payload;
        const QJsonObject run = QJsonDocument::fromJson(runPayload).object();
        QCOMPARE(run["operation"].toString(), QStringLiteral("verification"));
        QCOMPARE(run["serial"].toInt(), 12345);
        QCOMPARE(run["detail"].toString(), QStringLiteral("0 of 2 points fail"));
        QCOMPARE(run["result"].toString(), QStringLiteral("passed"));

        journal->waitForRecords();
        w.reset(); // the publisher goes with the window, saying so
        QTRY_COMPARE_WITH_TIMEOUT(sub.count("window/12345/status"), 2, 10000);
        QCOMPARE(sub.on("window/12345/status")[1].payload, QByteArray("offline"));
        qunsetenv("QZ5801_MQTT_PASSWORD");
    }
};

int main(int argc, char **argv)
{
    ProcessFolders folders;
    QApplication app(argc, argv);
    WindowPublishTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_publish.moc"
