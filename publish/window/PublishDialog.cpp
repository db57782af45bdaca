/*
 * Shows the publish-settings dialog and the password prompt. OK is not tied straight to accept.
 * Its handler gathers the trimmed fields and checks them with problemOf. On a problem it keeps the
 * dialog open, shows the reason and focuses the field at fault. Otherwise it copies the fields
 * into `settings` and accepts. Cancel leaves `settings` untouched.
 */
#include "PublishDialog.h"

#include "BrokerAddress.h"
#include "Dialogs.h"
#include "Lang.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Which line edit a problem belongs to; None means no problem was found.
enum class Field { None, Broker, Prefix, CaFile };

// An empty text when the settings can be used; else why not, and the field at fault.
QString problemOf(const MqttSettings &s, Field &field)
{
    // `field` moves forward before each check, so on a non-empty return it names the check that
    // failed. A disabled, empty broker is accepted with no further checks. A disabled dialog that
    // still has a broker is checked in full; for example, a bad prefix is refused even with
    // publishing off.
    field = Field::Broker;
    if (!s.enabled && s.broker.isEmpty())
        return {};
    std::string problem;
    const auto a = mqtt::parseBrokerAddress(s.broker.toStdString(), problem);
    if (!a)
        return translate(QStringLiteral("The broker address is not valid")) + QStringLiteral(": ") +
               QString::fromStdString(problem);
    // The settings file never stores a password. WindowPublisher asks for it at connect time
    // instead.
    if (a->password)
        return translate(QStringLiteral("Leave the password out of the broker address"));
    field = Field::Prefix;
    if (const std::string p = mqtt::prefixProblem(s.prefix.toStdString()); !p.empty())
        return translate(QStringLiteral("The topic prefix is not valid")) + QStringLiteral(": ") +
               QString::fromStdString(p);
    field = Field::CaFile;
    // Only readability is checked; whether the file holds a usable CA is found out when
    // connecting.
    if (!s.caFile.isEmpty() && !QFileInfo(s.caFile).isReadable())
        return translate(QStringLiteral("The CA certificate cannot be read")) + QStringLiteral(": ") + s.caFile;
    field = Field::None;
    return {};
}

} // namespace

bool runPublishDialog(QWidget *parent, MqttSettings &settings)
{
    // Every widget below is parented to this stack dialog, so all of them are freed when the
    // function returns.
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("publishDialog"));
    dialog.setWindowTitle(translate(QStringLiteral("Publish to MQTT")));
    auto *form = new QFormLayout(&dialog);
    auto *enabled = new QCheckBox(translate(QStringLiteral("Publish to MQTT")), &dialog);
    enabled->setObjectName(QStringLiteral("enabled"));
    enabled->setChecked(settings.enabled);
    auto *broker = new QLineEdit(settings.broker, &dialog);
    broker->setObjectName(QStringLiteral("broker"));
    broker->setPlaceholderText(QStringLiteral("mqtt://host:1883"));
    auto *prefix = new QLineEdit(settings.prefix, &dialog);
    prefix->setObjectName(QStringLiteral("prefix"));
    auto *user = new QLineEdit(settings.user, &dialog);
    user->setObjectName(QStringLiteral("user"));
    auto *caFile = new QLineEdit(settings.caFile, &dialog);
    caFile->setObjectName(QStringLiteral("caFile"));
    caFile->setPlaceholderText(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
    // named as their captions are, without the colon, for a screen reader
    broker->setAccessibleName(translate(QStringLiteral("Broker")));
    prefix->setAccessibleName(translate(QStringLiteral("Topic prefix")));
    user->setAccessibleName(translate(QStringLiteral("User")));
    caFile->setAccessibleName(translate(QStringLiteral("CA certificate")));
    auto *problem = new QLabel(&dialog);
    problem->setObjectName(QStringLiteral("problem"));
    problem->setWordWrap(true);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(translate(QStringLiteral("Cancel")));
    form->addRow(enabled);
    form->addRow(translateWithColon(QStringLiteral("Broker")), broker);
    form->addRow(translateWithColon(QStringLiteral("Topic prefix")), prefix);
    form->addRow(translateWithColon(QStringLiteral("User")), user);
    form->addRow(translateWithColon(QStringLiteral("CA certificate")), caFile);
    form->addRow(problem);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The lambda captures locals by reference, which holds because execModal runs the dialog
    // within this scope.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        MqttSettings chosen{enabled->isChecked(), broker->text().trimmed(), prefix->text().trimmed(),
                            user->text().trimmed(), caFile->text().trimmed()};
        Field field = Field::None;
        const QString why = problemOf(chosen, field);
        // All three descriptions are reset on each OK, so a field that has been corrected loses
        // its earlier problem text.
        broker->setAccessibleDescription(field == Field::Broker ? why : QString());
        prefix->setAccessibleDescription(field == Field::Prefix ? why : QString());
        caFile->setAccessibleDescription(field == Field::CaFile ? why : QString());
        if (!why.isEmpty()) {
            // the dialog stays open with what was typed, the field at fault focused and described by the problem
            problem->setText(why);
            // Field::Broker maps to the broker edit. Field::None never gets here, because an empty
            // reason has already returned.
            QLineEdit *wrong = field == Field::Prefix ? prefix : field == Field::CaFile ? caFile : broker;
            wrong->setFocus();
            wrong->selectAll();
            return;
        }
        settings = chosen;
        dialog.accept();
    });
    return execModal(dialog) == QDialog::Accepted;
}

std::optional<QString> askPassword(QWidget *parent, const QString &user, const QString &broker)
{
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("mqttPassword"));
    dialog.setWindowTitle(translate(QStringLiteral("Publish to MQTT")));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Password);
    // whose password, for which broker: the address as typed, which holds no password
    dialog.setLabelText(translateWithColon(QStringLiteral("Password")) + QStringLiteral(" ") + user + QStringLiteral(" @ ") +
                        broker);
    dialog.setOkButtonText(QStringLiteral("OK"));
    dialog.setCancelButtonText(translate(QStringLiteral("Cancel")));
    // QInputDialog's own line edit is found by type so it can get an accessible name. If none is
    // found, this step is skipped.
    if (auto *edit = dialog.findChild<QLineEdit *>())
        edit->setAccessibleName(translate(QStringLiteral("Password")));
    if (execModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    // OK with an empty field gives an empty string, not nullopt, so an empty password stays
    // distinct from a cancel.
    return dialog.textValue();
}
