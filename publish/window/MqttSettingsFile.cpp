/*
 * Loads and saves the window's [MQTT] settings in the file named by mqttSettingsPath(), using
 * iniValue to read and setIniValues to write. Reading starts from the MqttSettings defaults and
 * replaces only what the file supplies. Writing applies the five keys to the file's current bytes
 * and then commits the result through QSaveFile.
 */
#include "MqttSettingsFile.h"

#include "Settings.h"

#include <QFile>
#include <QSaveFile>

namespace {

const QByteArray kSection = "MQTT";
constexpr qsizetype kMaxFile = 64 * 1024;

// An empty array when the file cannot be opened or is over 64 KiB. The read is also capped, so a
// file that grows after the size check still yields at most kMaxFile bytes.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFile)
        return {};
    return f.read(kMaxFile);
}

} // namespace

QString mqttSettingsPath() { return settingsFilePath(QStringLiteral("qz5801-mqtt.ini")); }

MqttSettings readMqttSettings(const QString &path)
{
    MqttSettings s;
    const QByteArray bytes = fileBytes(path);
    const auto text = [&](const char *key) {
        const std::optional<QByteArray> v = iniValue(bytes, kSection, key);
        return v ? QString::fromUtf8(v->trimmed()) : QString();
    };
    // Only the trimmed text "1" turns publishing on, so a missing key or any other text such as
    // "true" leaves it off.
    s.enabled = text("Enabled") == QLatin1String("1");
    s.broker = text("Broker");
    // A missing or empty Prefix keeps the default from MqttSettings rather than an empty topic
    // prefix.
    if (const QString prefix = text("Prefix"); !prefix.isEmpty())
        s.prefix = prefix;
    s.user = text("User");
    s.caFile = text("CaFile");
    return s;
}

bool writeMqttSettings(const QString &path, const MqttSettings &s)
{
    if (path.isEmpty())
        return false;
    const QByteArray bytes = setIniValues(fileBytes(path), kSection,
                                          {{"Enabled", s.enabled ? "1" : "0"},
                                           {"Broker", s.broker.toUtf8()},
                                           {"Prefix", s.prefix.toUtf8()},
                                           {"User", s.user.toUtf8()},
                                           {"CaFile", s.caFile.toUtf8()}});
    QSaveFile f(path);
    // QSaveFile replaces the file only on commit(), so a failed open or a short write returns
    // false and leaves the previous file in place.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}
