/*
 * Connects the main window to a publish channel. It provides a Settings menu item that opens the
 * dialog and a status bar label that shows the connection. A channel exists only while publishing
 * is enabled, the serial number is known and a password is settled. restart() drops and rebuilds
 * it after a new serial, changed settings or a retry. Polled live values become values, and
 * journal records become events. Connection changes come from the channel's thread and reach
 * showConnection through a queued call.
 */
#include "WindowPublisher.h"

#include "PublishChannel.h"
#include "PublishDialog.h"

#include "BrokerAddress.h"
#include "Lang.h"
#include "LiveValue.h"
#include "Main.h"
#include "Payloads.h"
#include "WindowJournal.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

// `serial` starts unset, so no channel is made until the window reports a serial number.
TWindowPublisher::TWindowPublisher(TMainF &window, TWindowJournal *journal, QString settingsPath)
    : QObject(&window), w(window), path(std::move(settingsPath))
{
    setObjectName(QStringLiteral("windowPublisher"));
    settings = readMqttSettings(path);
    menuItem = new QAction(&w);
    menuItem->setObjectName(QStringLiteral("menuPublishToMqtt"));
    w.menuSettings->addAction(menuItem);
    connect(menuItem, &QAction::triggered, this, &TWindowPublisher::openDialog);
    status = new QLabel(w.statusbar);
    status->setObjectName(QStringLiteral("mqttStatus"));
    status->hide();
    w.statusbar->addPermanentWidget(status, 0);

    connect(&w, &TMainF::translated, this, &TWindowPublisher::retranslate);
    // A repeated read of the same serial is ignored, so it does not drop and remake the
    // connection.
    connect(&w, &TMainF::serialNumberRead, this, [this](uint16_t s) {
        if (serial == s)
            return;
        serial = s;
        restart();
    });
    connect(&w, &TMainF::liveValuePolled, this, &TWindowPublisher::liveValuePolled);
    if (journal)
        connect(journal, &TWindowJournal::recordMade, this, &TWindowPublisher::recordMade);
    retranslate();
    showConnection();
}

TWindowPublisher::~TWindowPublisher() = default;

void TWindowPublisher::retranslate()
{
    menuItem->setText(translateWithEllipsis(QStringLiteral("Publish to MQTT")));
    showConnection();
}

void TWindowPublisher::openDialog()
{
    MqttSettings chosen = settings;
    if (!runPublishDialog(&w, chosen))
        return;
    const bool changed = chosen.enabled != settings.enabled || chosen.broker != settings.broker ||
                         chosen.prefix != settings.prefix || chosen.user != settings.user ||
                         chosen.caFile != settings.caFile;
    // Confirmed while the broker will not have it (a mistyped password, say):
    // tried again from the start, the password asked again.
    const bool retry = settings.enabled && chosen.enabled && (!channel || !channel->connected());
    // Otherwise the password is kept for the rest of the run, so a restart does not ask for it
    // again.
    if (chosen.user != settings.user || retry)
        password.reset();
    settings = chosen;
    writeMqttSettings(path, settings);
    if (changed || retry)
        restart();
}

void TWindowPublisher::restart()
{
    channel.reset(); // "offline" for the transmitter published so far
    // Clears the reason from any earlier restart, so only this attempt's reason is shown.
    problem.clear();
    if (settings.enabled && serial) {
        // The password comes from the environment variable first. Failing that, it is asked for
        // when a user is set, or left as an empty text when there is no user. If the prompt is
        // cancelled, `password` stays unset, no channel is made, and the next restart asks again.
        if (!password) {
            if (qEnvironmentVariableIsSet(mqtt::kPasswordVariable)) {
                password = qEnvironmentVariable(mqtt::kPasswordVariable);
            } else if (!settings.user.isEmpty()) {
                password = askPassword(&w, settings.user, settings.broker);
            } else {
                password = QString();
            }
        }
        if (password) {
            // On failure, either from a missing library or a factory that returns null, `channel`
            // stays empty and `problem` holds the reason for the tooltip.
            if (const PublishChannelFactory open = publishChannelFactory(problem)) {
                ChannelSettings s{settings.broker.toStdString(), settings.user.toStdString(),
                                  password->toStdString(), settings.prefix.toStdString(),
                                  settings.caFile.toStdString(), *serial};
                channel.reset(open(
                    s,
                    [this](bool) {
                        QMetaObject::invokeMethod(this, &TWindowPublisher::showConnection, Qt::QueuedConnection);
                    },
                    problem));
            }
        }
    }
    showConnection();
}

void TWindowPublisher::showConnection()
{
    if (!settings.enabled) {
        status->hide();
        return;
    }
    const bool up = channel && channel->connected();
    QString text = translate(up ? QStringLiteral("MQTT: connected") : QStringLiteral("MQTT: not connected"));
    // Later lines override earlier ones: a missing serial beats dropped events, which beat the
    // channel's problem, which beats the restart problem. For example, a connected channel that
    // has dropped 3 events shows "Events not published: 3".
    QString tip = problem;
    if (channel && !up)
        tip = QString::fromStdString(channel->problem());
    if (channel && channel->eventsDropped())
        tip = translateFormat(QStringLiteral("Events not published: %i"), int(channel->eventsDropped()));
    if (!serial)
        tip = translate(QStringLiteral("Publishing starts when Device Info has read the serial number"));
    status->setText(text);
    status->setToolTip(tip);
    status->setAccessibleDescription(tip); // the reason, for a screen reader too
    status->show();
}

void TWindowPublisher::liveValuePolled(int outcome, float pascal)
{
    // Only polls that produced a value are published.
    if (!channel || outcome != display::Poll::Value)
        return;
    // the lamps as the poll has just set them
    const std::array<bool, 3> outputs{w.AHMLed1->value() != 0, w.AHMLed2->value() != 0, w.AHMLed3->value() != 0};
    channel->publishValue(mqtt::valuePayload(QDateTime::currentDateTime(), pascal, outputs));
    // The "up" property starts out absent, and it reads as false. The first value sent while
    // connected therefore differs from it and refreshes the label. After that, the label is
    // refreshed only when the connection state changes.
    if (status->text().isEmpty() || channel->connected() != (status->property("up").toBool())) {
        status->setProperty("up", channel->connected());
        showConnection();
    }
}

void TWindowPublisher::recordMade(const journal::Entry &entry)
{
    if (!channel || !serial)
        return;
    journal::Entry e = entry;
    // An entry without a serial takes the window's serial. The topic uses the entry's own serial,
    // so a record naming another transmitter goes to that transmitter's topic.
    if (!e.serial)
        e.serial = int(*serial);
    channel->publishEvent(mqtt::topicOf(settings.prefix.toStdString(), unsigned(*e.serial), "event"),
                          mqtt::eventPayload(e));
}
