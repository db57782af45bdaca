// Settings -> "Publish to MQTT...": on or off, broker, topic prefix, user, CA file.
#pragma once

#include "MqttSettingsFile.h"

#include <QString>

#include <optional>

class QWidget;

// True when the operator confirmed; `settings` then holds what was chosen,
// checked (an address that parses and carries no password, a usable prefix).
bool runPublishDialog(QWidget *parent, MqttSettings &settings);

// The broker's password for `user`, asked once per run (nothing when cancelled).
std::optional<QString> askPassword(QWidget *parent, const QString &user, const QString &broker);
