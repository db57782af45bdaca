// The run's steps: started from the window's record and display, fed by its
// polls, ended into the journal and a certificate.
#include "VerificationDialog.h"

#include "Certificate.h"
#include "Dialogs.h"
#include "JournalEntry.h"
#include "Lang.h"
#include "LiveValue.h"
#include "Main.h"
#include "NumberText.h"
#include "WindowJournal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>

#include <cmath>
#include <cstring>

using namespace verification;
using State = Session::State;

QString TVerificationDialog::number(double pascal) const
{
    // Shows a pressure held in pascals in the run's display unit: multiplied by the unit factor
    // and given one decimal more than the unit uses, clamped to 1 to 4. A unit with 2 decimals
    // shows 3; one with 0 shows 1; one with 5 shows 4. A NaN or infinite value (no reading) shows
    // as "-".
    const Run &r = session.run();
    if (!std::isfinite(pascal))
        return QStringLiteral("-");
    return formatNumber(float(pascal * double(r.unit.factor)), std::clamp(r.unit.decimals + 1, 1, 4)) + u' ' + r.unit.text;
}

QString TVerificationDialog::pointLine(std::size_t index, const PointRecord &p) const
{
    // The verdict text is built first, such as "Pass (conclusive): problem". The certainty part is
    // left out when it is not stated, and the problem part when it is empty.
    QString result = translate(p.result.verdict == Verdict::Pass ? QStringLiteral("Pass") : QStringLiteral("Fail"));
    if (p.result.certainty != Certainty::NotStated)
        result += QStringLiteral(" (") +
                  translate(p.result.certainty == Certainty::Conclusive ? QStringLiteral("conclusive")
                                                                        : QStringLiteral("inconclusive")) +
                  u')';
    if (!p.result.problem.isEmpty())
        result += QStringLiteral(": ") + translate(p.result.problem);
    // The index is zero-based and shown one-based. The "%" after %3 is a literal percent sign, not
    // a placeholder. The last multi-argument arg fills %3 to %10 in order.
    return QStringLiteral("%1 %2, %3 %: %4 %5, %6 %7, %8 %9: %10")
        .arg(translate(QStringLiteral("Point")))
        .arg(index + 1)
        .arg(QString::number(p.percent, 'g', QLocale::FloatingPointShortest), translate(QStringLiteral("Reference")),
             number(p.referencePa), translate(QStringLiteral("Reading")), number(p.result.mean),
             translate(QStringLiteral("Error")), number(p.result.error), result);
}

void TVerificationDialog::startRun()
{
    QString problem;
    // The plan is checked before anything else, so a bad field stops the start without touching
    // the session or the device.
    const std::optional<Plan> plan = planFromFields(problem);
    if (!plan) {
        showMessage(this, problem, translate(QStringLiteral("Error")));
        return;
    }
    Run run;
    // the certificate names the configuration the transmitter holds: the
    // output block as last read or written, which the window's fields must show
    outputsFromImage(w.memoryImage, run.transmitter.values, run.transmitter.modes);
    const std::array<QComboBox *, 3> modes{w.comboBoxConfiguration1, w.comboBoxConfiguration2, w.comboBoxConfiguration3};
    // All six limit values are compared by their bits rather than with ==, so 0 and -0 count as
    // different and a NaN matches only the same bit pattern. Only the first three outputs also
    // have a mode to compare.
    for (int i = 0; i < 6; ++i) {
        const float shown = w.limitValue(i);
        if (std::memcmp(&shown, &run.transmitter.values[std::size_t(i)], sizeof shown) != 0 ||
            (i < 3 && modes[std::size_t(i)]->currentIndex() != run.transmitter.modes[std::size_t(i)])) {
            showMessage(this,
                        translate(QStringLiteral("The window's configuration is not the transmitter's: read or write "
                                                 "the configuration, then start again.")),
                        translate(QStringLiteral("Error")));
            return;
        }
    }
    if (!serial) {
        // the window's own Device Info, as the operator would run it: the certificate names the serial number
        w.CmDeviceInfo();
        if (!serial) {
            announce(translate(QStringLiteral("The serial number is not known yet: read it with Device Info, then start again.")));
            return;
        }
    }
    run.plan = *plan;
    run.started = nowWithOffset();
    run.program = QStringLiteral("qz5801");
    run.version = QStringLiteral(QZ_VERSION);
    run.transmitter.serial = serial;
    if (theLink)
        run.transmitter.location = QString::fromStdString(theLink->deviceLocation(theLink->instanceBase));
    run.transmitter.rangePa = w.nominalRange;
    run.transmitter.gravity = w.specificGravity;
    run.unit = {w.unitText, w.unitFactor, w.decimals};
    // The certificate number is derived from the serial and the start time, so both must be set
    // before this line.
    run.certificate = newCertificateNumber(serial, run.started);
    // An entry is stamped here only to learn the station name the journal would record.
    journal::Entry who;
    journal::stampEntry(who, run.program, run.version);
    run.station = who.station;
    session.start(std::move(run));
    // Cleared so that this run is journaled once when it ends. runEnded journals only while this
    // is false.
    journaled = false;
    results->clear();
    // the readings are the window's own polls: they run while "Actual value" is on
    if (!w.checkActualValue->isChecked())
        w.checkActualValue->setChecked(true);
    // heard before the first point, not only seen beside the plan
    pointDone(standardOverdue(session.run())
                  ? translate(QStringLiteral("The reference standard is past its due date: the run was still allowed."))
                  : QString());
    referenceEdit->setFocus();
}

void TVerificationDialog::takeReference()
{
    if (session.state() != State::Reference)
        return;
    const QString text = referenceEdit->text().trimmed();
    // Enter on an empty field takes the point's nominal pressure.
    double reference = session.nominal();
    if (!text.isEmpty()) {
        const std::optional<float> typed = readNumber(text);
        if (!typed || !std::isfinite(*typed)) {
            announce(translate(QStringLiteral("Not valid real number")) + QStringLiteral(": ") + text);
            return;
        }
        // A typed value is in the display unit and is turned back into pascals. With a factor of
        // 0.01, typing 12.5 gives 1250 Pa, which number() shows again as 12.5.
        reference = double(*typed) / double(session.run().unit.factor);
    }
    session.takeReference(reference);
    referenceEdit->clear();
    announce(translate(QStringLiteral("Taking readings")) +
             QStringLiteral(": 0 / %1").arg(session.run().plan.readings));
    updateControls();
}

void TVerificationDialog::polled(int outcome, float pascal)
{
    const State before = session.state();
    // Polls keep arriving between runs, and these are ignored.
    if (before == State::Idle || before == State::Finished)
        return;
    if (outcome == display::Poll::SwitchOff) {
        session.lost();
    } else if (outcome == display::Poll::Missed) {
        session.missed();
    } else if (session.addValue(pascal)) {
        const std::vector<PointRecord> &points =
            session.phase() == Phase::AsFound ? session.run().asFound : session.run().asLeft;
        const QString line = pointLine(points.size() - 1, points.back());
        results->addItem(line);
        results->setCurrentRow(results->count() - 1);
        // the result is heard with the next prompt: the focus stays in the reference field
        pointDone(line);
        return;
    } else if (session.state() == State::Collecting) {
        announce(translate(QStringLiteral("Taking readings")) +
                 QStringLiteral(": %1 / %2, %3").arg(session.readingsTaken()).arg(session.run().plan.readings).arg(number(pascal)));
    }
    // A lost or missed poll can end the session, and this is where that end is handled.
    if (session.state() == State::Finished)
        runEnded();
}

// Where the keyboard goes next: the reference field while a point waits or
// collects, else the prompt saying what comes. Only while the dialog is the
// active window: an operator in the main window or the trend stays there.
void TVerificationDialog::placeFocus()
{
    if (!isActiveWindow())
        return;
    const State s = session.state();
    if (s == State::Reference || s == State::Collecting)
        referenceEdit->setFocus();
    else
        prompt->setFocus();
}

// The prompt for what comes next, after a point or a phase, after what is to be heard first.
void TVerificationDialog::pointDone(const QString &first)
{
    const Run &r = session.run();
    // The text to be heard first is put ahead of the prompt on its own line.
    const QString before = first.isEmpty() ? QString() : first + u'\n';
    if (session.state() == State::Reference) {
        const QString phase = translate(session.phase() == Phase::AsFound ? QStringLiteral("as found")
                                                                          : QStringLiteral("as left"));
        announce(before + QStringLiteral("%1, %2 %3 / %4: %5 % = %6. ")
                     .arg(phase, translate(QStringLiteral("Point")))
                     .arg(session.point() + 1)
                     .arg(r.plan.points.size())
                     .arg(QString::number(session.percent(), 'g', QLocale::FloatingPointShortest),
                          number(session.nominal())) +
                 translate(QStringLiteral("Apply the pressure, enter the reference reading and press Enter (Enter alone takes the nominal value).")));
    } else if (session.state() == State::PhaseDone) {
        // After a phase, the prompt counts the failing points in that phase's list only.
        const int failed = failedPoints(session.phase() == Phase::AsFound ? r.asFound : r.asLeft);
        announce(before + translatePlural(QStringLiteral("%i point fails|%i points fail"), failed) + QStringLiteral(". ") +
                 translate(QStringLiteral("Adjust with the zero correction and take the points as left, take switch points, or finish.")));
    }
    updateControls();
    placeFocus();
}

void TVerificationDialog::zeroCorrection()
{
    // Zero correction is offered only between phases. Its result comes back through
    // zeroOffsetWritten.
    if (session.state() == State::PhaseDone)
        w.CmKorekce();
}

void TVerificationDialog::zeroOffsetWritten(float storedOffset, float sentOffset, bool written)
{
    // Only a successful write made after the as-found points is recorded.
    if (!written || session.state() != State::PhaseDone || session.phase() != Phase::AsFound)
        return;
    // corrected more than once: from the offset as found to the last one written
    std::optional<std::pair<float, float>> &adjustment = session.run().zeroAdjustment;
    // The first offset is kept from the first correction, and the second is always the latest
    // sent. Stored 0.3 sent 0.0, then stored 0.0 sent -0.1, gives (0.3, -0.1).
    adjustment = std::pair(adjustment ? adjustment->first : storedOffset, sentOffset);
}

void TVerificationDialog::startAsLeft()
{
    session.startAsLeft();
    pointDone();
    referenceEdit->setFocus();
}

void TVerificationDialog::startSwitchPoints()
{
    session.startSwitchPoints();
    announce(translate(QStringLiteral("Ramp the pressure slowly and press 1, 2 or 3 when that output switches.")));
    updateControls();
    placeFocus();
}

void TVerificationDialog::switched(int output)
{
    if (session.state() != State::SwitchPoints)
        return;
    // Outputs are numbered from 1, and the mode array is indexed from 0.
    if (!hasSwitchPoint(session.run().transmitter.modes[std::size_t(output - 1)])) {
        announce(translateFormat(QStringLiteral("Output %i has no switching mode"), output));
        return;
    }
    // Nothing is shown when the session does not record the switch.
    if (!session.recordSwitchNow(output))
        return;
    const SwitchRecord &s = session.run().switches.back();
    const QString line = QStringLiteral("%1 %2: %3, %4 %5, %6 %7: %8")
                             .arg(translate(QStringLiteral("Output")))
                             .arg(output)
                             .arg(translate(s.direction == Direction::Rising ? QStringLiteral("Rising")
                                                                             : QStringLiteral("Falling")),
                                  translate(QStringLiteral("Reading")), number(s.readingPa),
                                  translate(QStringLiteral("Switching value")), number(s.expectedPa),
                                  translate(s.verdict == Verdict::Pass ? QStringLiteral("Pass") : QStringLiteral("Fail")));
    results->addItem(line);
    results->setCurrentRow(results->count() - 1);
    announce(line);
}

void TVerificationDialog::finishRun()
{
    if (session.state() == State::Idle)
        return;
    // When the run has already finished, Finish only repeats runEnded. That retries a journal
    // entry that failed before.
    if (session.state() != State::Finished)
        session.finish();
    runEnded();
}

void TVerificationDialog::runEnded()
{
    if (const std::optional<Stop> &stop = session.run().stop)
        announce(translate(QStringLiteral("The run did not finish")) + QStringLiteral(": ") + translate(stop->reason));
    updateControls();
    placeFocus();
    // The guard keeps a run from being journaled twice when both a poll and Finish end it.
    if (!journaled)
        journalRun();
}

void TVerificationDialog::journalRun()
{
    // The journal is looked up by object name among the window's children. Without it the run is
    // not journaled and no certificate is offered.
    auto *book = w.findChild<TWindowJournal *>(QStringLiteral("windowJournal"));
    if (!book) {
        announce(translate(QStringLiteral("Not journaled")));
        return;
    }
    const Run &r = session.run();
    const QByteArray data = runData(r);
    journal::Entry e;
    e.operation = QStringLiteral("verification");
    e.serial = r.transmitter.serial;
    e.location = r.transmitter.location;
    e.begun = r.started.toUTC();
    e.finished = r.finished.toUTC();
    // A stopped run counts as failed whatever its points say. Otherwise the overall verdict
    // decides between passed and not passed.
    e.result = r.stop ? journal::Result::Failed
                      : overallVerdict(r) == Verdict::Pass ? journal::Result::Passed : journal::Result::NotPassed;
    // The as-left points are counted when there are any, else the as-found ones. Two failing of
    // five as-left points gives "2 of 5 points fail".
    e.detail = r.stop ? r.stop->reason + QStringLiteral(" at point %1").arg(r.stop->point)
                      : QStringLiteral("%1 of %2 points fail")
                            .arg(failedPoints(r.asLeft.empty() ? r.asFound : r.asLeft))
                            .arg((r.asLeft.empty() ? r.asFound : r.asLeft).size());
    e.attachment = journal::Attachment{QStringLiteral("verification"), r.certificate, data, sha256Hex(data)};
    // Finish stays disabled while the record is pending. The callback's updateControls enables it
    // again, or keeps it off once journaled.
    finishButton->setEnabled(false);
    book->addRecord(e, [this](const QString &problem) {
        journaled = problem.isEmpty();
        updateControls();
        if (!journaled) {
            // the run stays here: Finish tries again
            announce(translate(QStringLiteral("Not journaled")) + QStringLiteral(": ") + problem);
            return;
        }
        // The certificate is offered only after the journal has accepted the run.
        certify();
    });
}

void TVerificationDialog::certify()
{
    const Run &r = session.run();
    const QString path = chooseSaveFile(this, {translate(QStringLiteral("Save certificate")),
                                               QStringLiteral("PDF (*.pdf)"), QStringLiteral("pdf")});
    // A cancelled file dialog leaves the run journaled with no certificate.
    if (path.isEmpty()) {
        announce(translate(QStringLiteral("The run is journaled.")));
        return;
    }
    QString problem;
    // The hash is worked out again from the same run data as the journal attachment, so the two
    // match while the run is unchanged.
    if (!writeCertificate(r, sha256Hex(runData(r)), [](const QString &k) { return translate(k); }, path, problem)) {
        showMessage(this, translate(QStringLiteral("Cannot open file")) + QStringLiteral("\n") + problem,
                    translate(QStringLiteral("Error")));
        return;
    }
    announce(translate(QStringLiteral("The run is journaled.")) + u' ' +
             translate(QStringLiteral("Certificate saved")) + QStringLiteral(": ") + QDir::toNativeSeparators(path));
}

void TVerificationDialog::updateControls()
{
    const State s = session.state();
    // Finished counts as idle here, so a new run can start while an unjournaled one still waits
    // for Finish.
    const bool idle = s == State::Idle || s == State::Finished;
    startButton->setEnabled(idle);
    // The load and save buttons are skipped and keep whatever state they had.
    for (QWidget *field : planGroup->findChildren<QWidget *>())
        if (field != loadButton && field != saveButton)
            field->setEnabled(idle);
    // read-only, not disabled, while the point collects: the focus, and what a reader says there, stay
    referenceEdit->setEnabled(s == State::Reference || s == State::Collecting);
    referenceEdit->setReadOnly(s != State::Reference);
    zeroButton->setEnabled(s == State::PhaseDone && session.phase() == Phase::AsFound);
    asLeftButton->setEnabled(s == State::PhaseDone && session.phase() == Phase::AsFound);
    switchButton->setEnabled(s == State::PhaseDone);
    for (std::size_t i = 0; i < outputButtons.size(); ++i)
        outputButtons[i]->setEnabled(s == State::SwitchPoints && hasSwitchPoint(session.run().transmitter.modes[i]));
    // Finish stays available after the end until the journal accepts the run.
    finishButton->setEnabled(!(s == State::Idle || (s == State::Finished && journaled)));
    if (s == State::Idle)
        announce(translate(QStringLiteral("Enter the plan and press Start.")));
}
