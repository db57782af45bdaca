// The dialog's controls, texts and plan; the run's steps are in VerificationRun.cpp.
#include "VerificationDialog.h"

#include "Dialogs.h"
#include "Lang.h"
#include "Main.h"

#include <QAccessible>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

using namespace verification;

namespace {

// Captions: English keys, translated at each change of language.
const char *const kPointsKey = "Test points (% of the nominal range)";
const char *const kReadingsKey = "Readings averaged per point";
const char *const kToleranceKey = "Tolerance (0.5% of the range, or a value in the unit)";
const char *const kUncertaintyKey = "Expanded uncertainty (k = 2), in the unit";
const char *const kStandardKey = "Reference standard";
const char *const kStandardSerialKey = "Standard's serial number";
const char *const kStandardCertificateKey = "Standard's certificate number";
const char *const kDueKey = "Due date (YYYY-MM-DD)";
const char *const kTemperatureKey = "Temperature";
const char *const kHumidityKey = "Humidity";
const char *const kCustomerKey = "Customer";
const char *const kTagKey = "Tag";
const char *const kOperatorKey = "Operator";
const char *const kReferenceKey = "Reference reading";

// Turns a caption key into the QString kept in labelKeys, from which retranslate builds each
// label's text.
QString key(const char *k) { return QString::fromUtf8(k); }

} // namespace

// The dialog is parented to the window, so Qt deletes it with the window. build must come first,
// because showPlan, retranslate and updateControls all touch the widgets it creates.
TVerificationDialog::TVerificationDialog(TMainF &window) : QDialog(&window), w(window)
{
    setObjectName(QStringLiteral("verificationDialog"));
    build();
    // Fills the fields from a default-constructed plan, so a fresh dialog shows the plan's
    // defaults rather than blank fields.
    showPlan(Plan{});
    // Each of the window's polls reaches polled with its outcome and value; this is how the run
    // gets readings without sending anything itself.
    connect(&w, &TMainF::liveValuePolled, this, &TVerificationDialog::polled);
    connect(&w, &TMainF::zeroOffsetWriteEnded, this, &TVerificationDialog::zeroOffsetWritten);
    // The serial number the window reads is kept for the run; the 16-bit value widens to int
    // without loss.
    connect(&w, &TMainF::serialNumberRead, this, [this](uint16_t s) { serial = s; });
    connect(&w, &TMainF::translated, this, &TVerificationDialog::retranslate);
    retranslate();
    updateControls();
}

void TVerificationDialog::build()
{
    auto *plan = new QFormLayout;
    plan->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    // Adds one form row. The caption label goes into labels and its English key into labelKeys at
    // the same position, which retranslate pairs by index; the buddy lets the label's mnemonic
    // move focus to the field.
    const auto row = [&](const char *caption, QWidget *field, const char *name) {
        field->setObjectName(QLatin1String(name));
        auto *label = new QLabel;
        label->setBuddy(field);
        plan->addRow(label, field);
        labels << label;
        labelKeys << key(caption);
    };
    row(kPointsKey, pointsEdit = new QLineEdit, "verificationPoints");
    row(kReadingsKey, readingsSpin = new QSpinBox, "verificationReadings");
    // The lower bound of 1 keeps a plan from asking for zero readings per point, so a point
    // completes after at least one value.
    readingsSpin->setRange(1, kMaxReadings);
    row(kToleranceKey, toleranceEdit = new QLineEdit, "verificationTolerance");
    row(kUncertaintyKey, uncertaintyEdit = new QLineEdit, "verificationUncertainty");
    row(kStandardKey, standardNameEdit = new QLineEdit, "verificationStandard");
    row(kStandardSerialKey, standardSerialEdit = new QLineEdit, "verificationStandardSerial");
    row(kStandardCertificateKey, standardCertificateEdit = new QLineEdit, "verificationStandardCertificate");
    row(kDueKey, standardDueEdit = new QLineEdit, "verificationStandardDue");
    row(kTemperatureKey, temperatureEdit = new QLineEdit, "verificationTemperature");
    row(kHumidityKey, humidityEdit = new QLineEdit, "verificationHumidity");
    row(kCustomerKey, customerEdit = new QLineEdit, "verificationCustomer");
    row(kTagKey, tagEdit = new QLineEdit, "verificationTag");
    row(kOperatorKey, operatorEdit = new QLineEdit, "verificationOperator");
    for (QLineEdit *e : {pointsEdit, toleranceEdit, uncertaintyEdit, standardNameEdit, standardSerialEdit,
                         standardCertificateEdit, standardDueEdit, temperatureEdit, humidityEdit, customerEdit, tagEdit,
                         operatorEdit})
    {
        // Every text field gets the same length limit and a minimum width of 26 average
        // characters, so the form column stays wide enough to read.
        e->setMaxLength(kMaxTextLength);
        e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 26);
    }
    overdueLabel = new QLabel;
    overdueLabel->setObjectName(QStringLiteral("verificationOverdue"));
    overdueLabel->setWordWrap(true);
    overdueLabel->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    overdueLabel->hide();
    plan->addRow(overdueLabel);
    loadButton = new QPushButton;
    saveButton = new QPushButton;
    auto *planButtons = new QHBoxLayout;
    planButtons->addWidget(loadButton);
    planButtons->addWidget(saveButton);
    planButtons->addStretch();
    plan->addRow(planButtons);
    planGroup = new QGroupBox;
    planGroup->setLayout(plan);

    prompt = new QLabel;
    prompt->setObjectName(QStringLiteral("verificationPrompt"));
    prompt->setWordWrap(true);
    // reachable by Tab and given the focus between points, so a screen reader reads it
    prompt->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    prompt->setFocusPolicy(Qt::StrongFocus);
    // Reserves three lines of height for the prompt even when its text is short or empty.
    prompt->setMinimumHeight(prompt->fontMetrics().lineSpacing() * 3);
    referenceEdit = new QLineEdit;
    referenceEdit->setObjectName(QStringLiteral("verificationReference"));
    auto *referenceLabel = new QLabel;
    referenceLabel->setBuddy(referenceEdit);
    labels << referenceLabel;
    labelKeys << key(kReferenceKey);
    results = new QListWidget;
    results->setObjectName(QStringLiteral("verificationResults"));
    // a point's whole line is read, and seen, without scrolling sideways
    results->setWordWrap(true);
    results->setResizeMode(QListView::Adjust);
    results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    startButton = new QPushButton;
    zeroButton = new QPushButton;
    asLeftButton = new QPushButton;
    switchButton = new QPushButton;
    finishButton = new QPushButton;
    closeButton = new QPushButton;
    auto *steps = new QHBoxLayout;
    for (QPushButton *b : {startButton, zeroButton, asLeftButton, switchButton, finishButton})
        steps->addWidget(b);
    auto *outputs = new QHBoxLayout;
    // Three outputs, numbered 1 to 3 as Session::recordSwitchNow accepts them; the button and the
    // key both pass i + 1 to switched.
    for (int i = 0; i < 3; ++i) {
        outputButtons[i] = new QPushButton;
        outputButtons[i]->setObjectName(QStringLiteral("verificationOutput%1").arg(i + 1));
        outputs->addWidget(outputButtons[i]);
        // the output's key while switch points are taken, wherever the focus is in the dialog
        auto *shortcut = new QShortcut(QKeySequence(Qt::Key_1 + i), this);
        // Qt::Key_1 + i gives the keys 1, 2 and 3. The widget-with-children context lets them fire
        // only while the focus is inside this dialog.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, i] { switched(i + 1); });
        connect(outputButtons[i], &QPushButton::clicked, this, [this, i] { switched(i + 1); });
    }
    auto *run = new QVBoxLayout;
    run->addWidget(prompt);
    auto *referenceRow = new QHBoxLayout;
    referenceRow->addWidget(referenceLabel);
    referenceRow->addWidget(referenceEdit, 1);
    run->addLayout(referenceRow);
    run->addLayout(steps);
    run->addLayout(outputs);
    run->addWidget(results, 1);
    runGroup = new QGroupBox;
    runGroup->setLayout(run);

    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeButton);
    auto *columns = new QHBoxLayout;
    // The stretch factors 5 and 6 share spare width between the plan and run columns in that
    // ratio.
    columns->addWidget(planGroup, 5);
    columns->addWidget(runGroup, 6);
    // Installing the top layout on the dialog reparents every widget placed so far under it, which
    // the findChildren loop below depends on to reach every button.
    auto *all = new QVBoxLayout(this);
    all->addLayout(columns, 1);
    all->addLayout(bottom);

    // Enter in the reference field takes the point; no button is the default
    for (QPushButton *b : findChildren<QPushButton *>())
        b->setAutoDefault(false);
    connect(referenceEdit, &QLineEdit::returnPressed, this, &TVerificationDialog::takeReference);
    connect(startButton, &QPushButton::clicked, this, &TVerificationDialog::startRun);
    connect(zeroButton, &QPushButton::clicked, this, &TVerificationDialog::zeroCorrection);
    connect(asLeftButton, &QPushButton::clicked, this, &TVerificationDialog::startAsLeft);
    connect(switchButton, &QPushButton::clicked, this, &TVerificationDialog::startSwitchPoints);
    connect(finishButton, &QPushButton::clicked, this, &TVerificationDialog::finishRun);
    // Close only hides the dialog, so the session and the fields keep their state for the next
    // showing.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::hide);
    connect(loadButton, &QPushButton::clicked, this, &TVerificationDialog::loadPlanFile);
    connect(saveButton, &QPushButton::clicked, this, &TVerificationDialog::savePlanFile);
    // The overdue warning follows each edit of the due date, whether typed or set by showPlan.
    connect(standardDueEdit, &QLineEdit::textChanged, this, &TVerificationDialog::updateOverdue);
    resize(1040, 600);
}

void TVerificationDialog::retranslate()
{
    setWindowTitle(translate(QStringLiteral("Verification")));
    planGroup->setTitle(translate(QStringLiteral("Plan")));
    runGroup->setTitle(translate(QStringLiteral("Run")));
    // labels and labelKeys grow together in build, so index i pairs each caption with its own key;
    // trimmed drops surrounding whitespace from the translated caption.
    for (int i = 0; i < labels.size(); ++i)
        labels[i]->setText(translateWithColon(labelKeys[i]).trimmed());
    loadButton->setText(translateWithEllipsis(QStringLiteral("Load plan")));
    saveButton->setText(translateWithEllipsis(QStringLiteral("Save plan")));
    startButton->setText(translate(QStringLiteral("Start")));
    zeroButton->setText(translate(QStringLiteral("Zero correction")));
    asLeftButton->setText(translate(QStringLiteral("Points as left")));
    switchButton->setText(translate(QStringLiteral("Switch points")));
    finishButton->setText(translate(QStringLiteral("Finish")));
    closeButton->setText(translate(QStringLiteral("Close")));
    for (int i = 0; i < 3; ++i) {
        // The ampersand makes the digit the button's mnemonic, so Alt with the digit presses it as
        // well as the plain-digit shortcut.
        outputButtons[i]->setText(translate(QStringLiteral("Output")) + QStringLiteral(" &%1").arg(i + 1));
        outputButtons[i]->setAccessibleDescription(translate(QStringLiteral("Press when the output switches")));
    }
    results->setAccessibleName(translate(QStringLiteral("Results")));
    // The text is set whatever the date; updateOverdue alone decides whether the label is shown.
    overdueLabel->setText(translate(QStringLiteral("The reference standard is past its due date: the run was still allowed.")));
    updateControls();
}

// Checks the fields in a fixed order and returns at the first fault with its translated message:
// points, tolerance, uncertainty, due date, then the whole plan through planProblem. The free-text
// fields are taken as typed.
std::optional<Plan> TVerificationDialog::planFromFields(QString &problem) const
{
    Plan plan;
    const std::optional<std::vector<double>> points = parsePoints(pointsEdit->text());
    if (!points) {
        problem = translate(QStringLiteral("A plan has 2 to 50 test points"));
        return std::nullopt;
    }
    plan.points = *points;
    plan.readings = readingsSpin->value();
    if (!parseTolerance(toleranceEdit->text(), plan.toleranceKind, plan.tolerance)) {
        problem = translate(QStringLiteral("The tolerance is not a positive number"));
        return std::nullopt;
    }
    if (!uncertaintyEdit->text().trimmed().isEmpty()) {
        bool ok = false;
        const double u = uncertaintyEdit->text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(u) || u < 0) {
            problem = translate(QStringLiteral("The uncertainty is not a number from 0"));
            return std::nullopt;
        }
        plan.uncertainty = u;
    }
    // An empty due date parses to an invalid QDate, which stands for no due date and is accepted;
    // text that is present but is not an ISO date is refused below.
    plan.standard = {standardNameEdit->text(), standardSerialEdit->text(), standardCertificateEdit->text(),
                     QDate::fromString(standardDueEdit->text().trimmed(), Qt::ISODate)};
    if (!standardDueEdit->text().trimmed().isEmpty() && !plan.standard.due.isValid()) {
        problem = translate(QStringLiteral("The due date is not a date (YYYY-MM-DD)"));
        return std::nullopt;
    }
    plan.temperature = temperatureEdit->text();
    plan.humidity = humidityEdit->text();
    plan.customer = customerEdit->text();
    plan.tag = tagEdit->text();
    plan.operatorName = operatorEdit->text();
    // planProblem returns an English key, empty when the plan holds together; it is translated
    // here like the other messages.
    if (const QString p = planProblem(plan); !p.isEmpty()) {
        problem = translate(p);
        return std::nullopt;
    }
    return plan;
}

void TVerificationDialog::showPlan(const Plan &plan)
{
    pointsEdit->setText(pointsText(plan.points));
    readingsSpin->setValue(plan.readings);
    toleranceEdit->setText(toleranceText(plan.toleranceKind, plan.tolerance));
    // FloatingPointShortest writes the fewest digits that read back to the same double, e.g. 0.1
    // rather than 0.10000000000000001; a plan with no uncertainty leaves the field empty.
    uncertaintyEdit->setText(plan.uncertainty ? QString::number(*plan.uncertainty, 'g', QLocale::FloatingPointShortest)
                                              : QString());
    standardNameEdit->setText(plan.standard.name);
    standardSerialEdit->setText(plan.standard.serial);
    standardCertificateEdit->setText(plan.standard.certificate);
    // An invalid due date shows as an empty field, which planFromFields reads back as no due date.
    standardDueEdit->setText(plan.standard.due.isValid() ? plan.standard.due.toString(Qt::ISODate) : QString());
    temperatureEdit->setText(plan.temperature);
    humidityEdit->setText(plan.humidity);
    customerEdit->setText(plan.customer);
    tagEdit->setText(plan.tag);
    operatorEdit->setText(plan.operatorName);
    // Called directly because setText emits textChanged only when the text actually changes, as
    // when the default plan's empty due date meets an empty field.
    updateOverdue();
}

void TVerificationDialog::updateOverdue()
{
    const QDate due = QDate::fromString(standardDueEdit->text().trimmed(), Qt::ISODate);
    // Shown only for a valid date strictly before today: a standard due today is not overdue, and
    // an empty or malformed field hides the warning.
    overdueLabel->setVisible(due.isValid() && due < QDate::currentDate());
}

void TVerificationDialog::loadPlanFile()
{
    // A cancelled file choice gives an empty path and leaves the fields as they are.
    const QString path = chooseOpenFile(this, {translate(QStringLiteral("Load plan")),
                                               QStringLiteral("JSON (*.json);;* (*)"), QStringLiteral("json")});
    if (path.isEmpty())
        return;
    QString problem;
    std::optional<Plan> plan = loadPlan(path, problem);
    // the fields hold values in the unit the window shows
    if (!plan || !planInUnit(*plan, w.unitText, double(w.unitFactor), problem)) {
        showMessage(this, translate(problem), translate(QStringLiteral("Error")));
        return;
    }
    showPlan(*plan);
}

void TVerificationDialog::savePlanFile()
{
    QString problem;
    std::optional<Plan> plan = planFromFields(problem);
    if (!plan) {
        showMessage(this, problem, translate(QStringLiteral("Error")));
        return;
    }
    // a value in the unit is that unit's: kept with the plan, so another unit reads it right
    plan->unit = w.unitText;
    // The unit and factor come from the window at the moment of saving, not from any field.
    plan->unitFactor = double(w.unitFactor);
    const QString path = chooseSaveFile(this, {translate(QStringLiteral("Save plan")),
                                               QStringLiteral("JSON (*.json);;* (*)"), QStringLiteral("json")});
    // An empty path means the choice was cancelled: nothing is written and no message appears. A
    // failed write shows the problem below the cannot-open text.
    if (!path.isEmpty() && !savePlan(*plan, path, problem))
        showMessage(this, translate(QStringLiteral("Cannot open file")) + QStringLiteral("\n") + problem,
                    translate(QStringLiteral("Error")));
}

// Puts the text in the prompt and also makes it the prompt's accessible name and the reference
// field's accessible description. It then raises both change events, so a screen reader speaks the
// new step whether the focus sits on the prompt or in the reference field.
void TVerificationDialog::announce(const QString &text)
{
    prompt->setText(text);
    prompt->setAccessibleName(text);
    referenceEdit->setAccessibleDescription(text);
    QAccessibleEvent event(prompt, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    // the field the focus stays in during the run: its description is what a reader says anew
    QAccessibleEvent described(referenceEdit, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&described);
}
