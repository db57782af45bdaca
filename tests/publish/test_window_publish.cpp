// The window's publisher: off by default without loading the MQTT code; on,
// it publishes each poll's value and lamps, its status and the journal's
// records from the window's own polls, with not one request more.
#include "ShellTestSupport.h"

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
    DialogHooks previousHooks;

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
        MqttSettings s{true, QStringLiteral("mqtts://broker:8883"), QStringLiteral("plant/a"), QStringLiteral("op")};
        QVERIFY(writeMqttSettings(path, s));
        const MqttSettings back = readMqttSettings(path);
        QCOMPARE(back.enabled, true);
        QCOMPARE(back.broker, s.broker);
        QCOMPARE(back.prefix, s.prefix);
        QCOMPARE(back.user, s.user);
        QVERIFY(!readBytes(path).toLower().contains("password"));
    }

    // The dialog keeps what does not parse, and a password, out of the file.
    void dialogChecksWhatItKeeps_data()
    {
        QTest::addColumn<QString>("broker");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("problem");
        QTest::newRow("fine") << "mqtts://broker.plant:8883" << "plant/hall" << true << "";
        QTest::newRow("password in the address") << "mqtt://op:secret@broker" << "qz5801" << false
                                                 << "Leave the password out of the broker address";
        QTest::newRow("no address") << "broker.plant" << "qz5801" << false << "The broker address is not valid";
        QTest::newRow("wildcard prefix") << "mqtt://broker" << "plant/#" << false << "The topic prefix is not valid";
    }
    void dialogChecksWhatItKeeps()
    {
        QFETCH(QString, broker);
        QFETCH(QString, prefix);
        QFETCH(bool, kept);
        QFETCH(QString, problem);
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
            d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
            shown = d.findChild<QLabel *>("problem")->text();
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
        }
        QVERIFY(!readBytes(path).contains("secret"));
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
                                                     QStringLiteral("window"), QStringLiteral("qz5801")}));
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
