// For the window publisher's tests: a window on the simulated transmitter,
// the boxes answered, the shipped language files in a copy of their own, and
// the MQTT library linked in place of the file the window loads.
#pragma once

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

class WindowPublishFixture : public QObject {
protected:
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


    void setUpCase()
    {
        const QDir shipped(QStringLiteral(QZ_LANGUAGE_DIR));
        for (const QString &name : shipped.entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(name), languageCopy.filePath(name)));
    }

    void setUp()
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
    void tearDown()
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
};
