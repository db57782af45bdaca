// The window's publisher: off by default without loading the MQTT code; on,
// it publishes each poll's value and lamps, its status and the journal's
// records from the window's own polls, with not one request more.
#include "ShellTestSupport.h"
#include "SimulatorSupport.h"

#include "BrokerSupport.h"
#include "MqttSettingsFile.h"
#include "PublishChannel.h"
#include "WindowJournal.h"
#include "WindowPublisher.h"

#include "Fix64usb.h"
#include "Main.h"
#include "NumberText.h"
#include "qzsim.h"

#include <QAction>
#include <QFormLayout>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QMenu>

using namespace shelltest;
using namespace publish_test;

class WindowPublishTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QTemporaryDir languageCopy;
    DialogHooks previousHooks;

    void useLanguage(int index)
    {
        loadLanguageCatalogueFrom(languageCopy.path() + QDir::separator());
        currentLanguage = index;
        loadMessageTable();
    }

    // A window publishing through the linked MQTT library with these settings.
    TWindowPublisher *publisherOn(TMainF &w, const MqttSettings &s, TWindowJournal *journal = nullptr)
    {
        const QString path = dir.filePath(QStringLiteral("publisher-%1.ini").arg(++files));
        if (!writeMqttSettings(path, s))
            return nullptr;
        return new TWindowPublisher(w, journal, path);
    }
    int files = 0;

    static bool linkChannel()
    {
        QString problem;
        const PublishChannelFactory factory = loadPublishChannel(QStringLiteral(QZ_CHANNEL_DIR "/"), problem);
        if (!factory)
            qWarning("%s", qPrintable(problem));
        setLinkedPublishChannelFactory(factory);
        return factory != nullptr;
    }

    static bool mapped(const char *name)
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
    }

    // The requests of three ticks of a connected window, with or without the publisher.
    QList<QByteArray> threeTicks(TMainF &w)
    {
        w.checkActualValue->setChecked(true);
        qzsim_clear_logs();
        for (int i = 0; i < 3; ++i)
            w.Timer1Timer();
        QList<QByteArray> log;
        for (uint32_t i = 0; i < qzsim_request_count(); ++i)
            log << QByteArray(reinterpret_cast<const char *>(qzsim_request(i)), 64);
        return log;
    }

private slots:
    void initTestCase()
    {
        const QDir shipped(QStringLiteral(QZ_LANGUAGE_DIR));
        for (const QString &name : shipped.entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(name), languageCopy.filePath(name)));
    }

    void init()
    {
        delete theLink;
        theLink = nullptr;
        qzsim_reset();
        setDecimalSeparatorForTesting(u'.');
        DialogHooks hooks;
        hooks.message = [](QWidget *, const MessageRequest &r) {
            return r.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
        };
        previousHooks = setDialogHooks(hooks);
        setPauseFunction([](unsigned) {});
    }
    void cleanup()
    {
        delete theLink;
        theLink = nullptr;
        setDialogHooks(previousHooks);
        setPauseFunction({});
        setDecimalSeparatorForTesting(QChar());
        qunsetenv("QZ5801_MQTT_PASSWORD");
        if (currentLanguage != 0)
            useLanguage(0);
    }

    void offByDefaultWithoutTheMqttCode()
    {
        ConfigHome home;
        auto w = stillWindow();
        auto *p = new TWindowPublisher(*w, nullptr, dir.filePath("absent.ini"));
        w->CCmPoStartu();
        w->CmDeviceInfo();
        QVERIFY(!p->publishing());
        QVERIFY(p->status->isHidden());
        QVERIFY(w->menuSettings->actions().contains(p->menuItem));
        QCOMPARE(p->menuItem->text(), QStringLiteral("Publish to MQTT..."));
        // (this test links libmosquitto for its subscriber; the executable does not: window_links_no_mosquitto)
        QVERIFY(!mapped("qz5801mqtt"));
    }

    void settingsFileKeepsNoPassword()
    {
        const QString path = dir.filePath("settings.ini");
        MqttSettings s{true, QStringLiteral("mqtts://broker:8883"), QStringLiteral("plant/a"), QStringLiteral("op"),
                       QStringLiteral("/etc/plant/ca.pem")};
        QVERIFY(writeMqttSettings(path, s));
        const MqttSettings back = readMqttSettings(path);
        QCOMPARE(back.enabled, true);
        QCOMPARE(back.broker, s.broker);
        QCOMPARE(back.prefix, s.prefix);
        QCOMPARE(back.user, s.user);
        QCOMPARE(back.caFile, s.caFile);
        QVERIFY(!readBytes(path).toLower().contains("password"));
    }

    // The dialog keeps what does not parse, and a password, out of the file.
    void dialogChecksWhatItKeeps_data()
    {
        QTest::addColumn<QString>("broker");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("faulty"); // the field focused and described by the problem
        QTest::addColumn<QString>("caFile");
        const QString ca = qEnvironmentVariable("QZ5801_TEST_MQTT_CA", QStringLiteral(QZ_LANGUAGE_DIR "/messages.ini"));
        QTest::newRow("fine") << "mqtts://broker.plant:8883" << "plant/hall" << true << "" << "" << ca;
        QTest::newRow("password in the address") << "mqtt://op:secret@broker" << "qz5801" << false
                                                 << "Leave the password out of the broker address" << "broker" << "";
        QTest::newRow("no address") << "broker.plant" << "qz5801" << false << "The broker address is not valid"
                                    << "broker" << "";
        QTest::newRow("wildcard prefix") << "mqtt://broker" << "plant/#" << false << "The topic prefix is not valid"
                                         << "prefix" << "";
        QTest::newRow("CA file missing") << "mqtts://broker" << "qz5801" << false
                                         << "The CA certificate cannot be read" << "caFile" << "/nonexistent/ca.pem";
    }
    void dialogChecksWhatItKeeps()
    {
        QFETCH(QString, broker);
        QFETCH(QString, prefix);
        QFETCH(bool, kept);
        QFETCH(QString, problem);
        QFETCH(QString, faulty);
        QFETCH(QString, caFile);
        ConfigHome home;
        auto w = stillWindow();
        const QString path = dir.filePath("dialog.ini");
        QFile::remove(path);
        auto *p = new TWindowPublisher(*w, nullptr, path);
        QString shown;
        DialogHooks hooks = setDialogHooks({});
        DialogHooks mine = hooks;
        mine.execDialog = [&](QDialog &d) {
            d.findChild<QCheckBox *>("enabled")->setChecked(false); // nothing is started by this test
            d.findChild<QLineEdit *>("broker")->setText(broker);
            d.findChild<QLineEdit *>("prefix")->setText(prefix);
            d.findChild<QLineEdit *>("user")->setText("op");
            d.findChild<QLineEdit *>("caFile")->setText(caFile);
            d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            shown = d.findChild<QLabel *>("problem")->text();
            if (!faulty.isEmpty()) {
                auto *field = d.findChild<QLineEdit *>(faulty);
                [&] {
                    QCOMPARE(d.focusWidget(), field);
                    QCOMPARE(field->accessibleDescription(), shown);
                }();
            }
            return d.result();
        };
        setDialogHooks(mine);
        p->menuItem->trigger();
        setDialogHooks(hooks);
        QCOMPARE(QFile::exists(path), kept);
        QVERIFY2(problem.isEmpty() ? shown.isEmpty() : shown.startsWith(problem), qPrintable(shown));
        if (kept) {
            QCOMPARE(readMqttSettings(path).broker, broker);
            QCOMPARE(readMqttSettings(path).user, QStringLiteral("op"));
            QCOMPARE(readMqttSettings(path).caFile, caFile);
        }
        QVERIFY(!readBytes(path).contains("secret"));
    }

    // Reached by keyboard in order, each field named for a screen reader, in each language.
    void dialogInEachLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QStringList>("names"); // the check box, then broker, prefix, user, CA file
        QTest::newRow("en") << 0 << QStringList{"Publish to MQTT", "Broker", "Topic prefix", "User", "CA certificate"};
        QTest::newRow("cs") << 1
                            << QStringList{"Publikovat do MQTT", "Broker", "Předpona témat", "Uživatel", "Certifikát CA"};
        QTest::newRow("de") << 2
                            << QStringList{"In MQTT veröffentlichen", "Broker", "Themenpräfix", "Benutzer", "CA-Zertifikat"};
    }
    void dialogInEachLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, names);
        ConfigHome home;
        auto w = stillWindow();
        auto *p = new TWindowPublisher(*w, nullptr, dir.filePath("languages.ini"));
        useLanguage(language);
        w->translateMainWindow();
        QCOMPARE(p->menuItem->text(), names[0] + "...");
        QStringList order;
        QStringList captions;
        DialogHooks hooks = setDialogHooks({});
        DialogHooks mine = hooks;
        mine.execDialog = [&](QDialog &d) {
            QWidget *at = d.findChild<QCheckBox *>("enabled");
            order << static_cast<QCheckBox *>(at)->text();
            for (int i = 0; i < 4; ++i) {
                at = at->nextInFocusChain();
                order << at->accessibleName();
                if (auto *caption = qobject_cast<QLabel *>(
                        static_cast<QFormLayout *>(d.layout())->labelForField(at)))
                    captions << caption->text();
            }
            return int(QDialog::Rejected);
        };
        setDialogHooks(mine);
        p->menuItem->trigger();
        setDialogHooks(hooks);
        QCOMPARE(order, names);
        QCOMPARE(captions.size(), 4);
        for (int i = 0; i < 4; ++i)
            QVERIFY2(captions[i].startsWith(names[i + 1]), qPrintable(captions[i]));
        QVERIFY(!QFile::exists(dir.filePath("languages.ini"))); // cancelled: nothing kept
    }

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
