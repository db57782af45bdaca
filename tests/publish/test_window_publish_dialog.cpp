// The window's publisher off by default without the MQTT code; its dialog,
// settings file, keyboard order, screen-reader names and languages.
#include "WindowPublishFixture.h"

class WindowPublishDialogTest : public WindowPublishFixture {
    Q_OBJECT

private slots:
    void initTestCase() { setUpCase(); }
    void init() { setUp(); }
    void cleanup() { tearDown(); }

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
};

int main(int argc, char **argv)
{
    ProcessFolders folders;
    QApplication app(argc, argv);
    WindowPublishDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_window_publish_dialog.moc"
