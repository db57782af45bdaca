// A run taken step by step from values handed in, and the plan's file and unit.
#include "Plan.h"
#include "Run.h"
#include "Session.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace verification;

// Replays scripted operator and transmitter events against a Session and checks the finished Run,
// then checks how a Plan converts between units and how it survives a save-and-load round trip. In
// sessionSteps each data row is a space-separated step string. The test maps each token onto one
// Session call in order, then compares the stop reason and point, the sizes of the as-found and
// as-left phases, the recorded switch points and the overall verdict. planInAnotherUnit runs
// planInUnit on a parsed tolerance and an optional uncertainty, and planFile edits planToJson's
// text to provoke each refusal reason of loadPlan.
class TestVerificationSteps : public QObject {
    Q_OBJECT

private slots:
    // A run taken from values handed in, step by step: "ref" takes the point's
    // nominal value as reference, "vN" a poll of N Pa, "miss" a poll without a
    // value, "off" the live value switched off, "left" as left, "sw" switch
    // points, "kN" output N's key, "fin" Finish. Outputs: 1 Compression 20/80 kPa,
    // 2 Off, 3 Correct value 10/90 kPa; points 0 and 100 %, two readings each.
    void sessionSteps_data()
    {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("stop"); // reason, empty: none
        QTest::addColumn<int>("stopPoint");
        QTest::addColumn<int>("asFound");
        QTest::addColumn<int>("asLeft");
        QTest::addColumn<QString>("switches"); // "output direction result" each
        QTest::addColumn<bool>("passes");
        // A complete as-found phase: each of the two points gets a reference, then two readings
        // exactly at its nominal value (0 Pa and 100000 Pa, which is 100 % of rangePa). Rows build
        // on it to test what follows.
        const QString both = QStringLiteral("ref v0 v0 ref v100000 v100000 ");
        QTest::newRow("stops at as found") << both + "fin" << QString() << 0 << 2 << 0 << QString() << true;
        // Together with the next row: a 900 Pa error at the 100 % point is expected to pass and a
        // 2000 Pa error to fail. The overall verdict therefore follows the as-left readings once
        // they exist.
        QTest::newRow("as found, then as left")
            << both + "left ref v0 v0 ref v100000 v100900 fin" << QString() << 0 << 2 << 2 << QString() << true;
        QTest::newRow("as left decides") << both + "left ref v0 v0 ref v100000 v102000 fin" << QString() << 0 << 2 << 2
                                         << QString() << false;
        // The stop point is counted from 1, so 1 means the run stopped at the first point. A stop
        // point of 0 means the run has no stop.
        QTest::newRow("three missed polls in a row")
            << "ref v0 miss miss miss" << "The transmitter stopped answering" << 1 << 0 << 0 << QString() << false;
        // Two misses followed by a value do not stop the run, so the readings carry on.
        QTest::newRow("two missed, then values") << "ref v0 miss miss v0 ref v100000 v100000 fin" << QString() << 0
                                                 << 2 << 0 << QString() << true;
        QTest::newRow("live value switched off")
            << "ref v0 v0 ref off" << "The transmitter stopped answering" << 2 << 1 << 0 << QString() << false;
        QTest::newRow("lost in as left") << both + "left ref v0 miss miss miss" << "The transmitter stopped answering"
                                         << 1 << 2 << 0 << QString() << false;
        QTest::newRow("finished half-way")
            << "ref v0 v0 fin" << "The operator stopped the run" << 2 << 1 << 0 << QString() << false;
        // The v500 values come before any reference is taken. No reading is counted from them, and
        // the row still ends with 2 as-found points.
        QTest::newRow("values before the reference are no readings")
            << "v500 v500 ref v0 v0 ref v100000 v100000 fin" << QString() << 0 << 2 << 0 << QString() << true;
        // The value falls from 70000 to 20100 Pa, so the key for output 1 records a falling switch
        // 100 Pa from its 20000 Pa value, which passes. In the next row, 81000 Pa lies 1000 Pa
        // past 80000 and fails.
        QTest::newRow("output 1 falling") << both + "sw v70000 v20100 k1 fin" << QString() << 0 << 2 << 0
                                          << "1 falling pass" << true;
        QTest::newRow("output 1 rising, late")
            << both + "sw v70000 v81000 k1 fin" << QString() << 0 << 2 << 0 << "1 rising fail" << false;
        QTest::newRow("output 3 rising near lower")
            << both + "sw v5000 v10100 k3 fin" << QString() << 0 << 2 << 0 << "3 rising pass" << true;
        // The repeated 90100 does not change the direction. The switch is still falling, near
        // output 3's 90000 Pa value.
        QTest::newRow("a steady value keeps the direction")
            << both + "sw v95000 v90100 v90100 k3 fin" << QString() << 0 << 2 << 0 << "3 falling pass" << true;
        QTest::newRow("output 2 does not switch: its key records nothing")
            << both + "sw v70000 v79000 k2 fin" << QString() << 0 << 2 << 0 << QString() << true;
        QTest::newRow("keys before switch points record nothing")
            << "ref v0 v0 k1 ref v100000 v100000 k1 fin" << QString() << 0 << 2 << 0 << QString() << true;
    }

    void sessionSteps()
    {
        QFETCH(QString, steps);
        QFETCH(QString, stop);
        QFETCH(int, stopPoint);
        QFETCH(int, asFound);
        QFETCH(int, asLeft);
        QFETCH(QString, switches);
        QFETCH(bool, passes);
        Run run;
        run.plan.points = {0, 100};
        run.plan.readings = 2;
        // Sets the 100 % point to a nominal value of 100000 Pa, which the rows' v100000 steps use.
        run.transmitter.rangePa = 100000;
        run.transmitter.values = {20000, 80000, 30000, 70000, 10000, 90000};
        run.transmitter.modes = {1, 0, 3};
        run.started = QDateTime(QDate(2026, 12, 11), QTime(9, 0), Qt::OffsetFromUTC, 3600);
        Session session;
        session.start(run);
        // SkipEmptyParts keeps doubled or trailing spaces from creating empty tokens that would
        // hit QFail.
        for (const QString &step : steps.split(u' ', Qt::SkipEmptyParts)) {
            // Any unknown token fails the test with the token as its message, so typos in the data
            // rows cannot pass silently.
            if (step == QLatin1String("ref"))
                session.takeReference(session.nominal());
            else if (step.startsWith(u'v'))
                session.addValue(step.mid(1).toFloat());
            else if (step == QLatin1String("miss"))
                session.missed();
            else if (step == QLatin1String("off"))
                session.lost();
            else if (step == QLatin1String("left"))
                session.startAsLeft();
            else if (step == QLatin1String("sw"))
                session.startSwitchPoints();
            else if (step.startsWith(u'k'))
                session.recordSwitchNow(step.mid(1).toInt());
            else if (step == QLatin1String("fin"))
                session.finish();
            else
                QFAIL(qPrintable(step));
        }
        const Run &r = session.run();
        // Every row must end Finished, whether it ended through "fin" or through a stop inside the
        // Session.
        QCOMPARE(session.state(), Session::State::Finished);
        QVERIFY(r.finished.isValid());
        // A run without a stop compares as an empty reason and point 0, which matches the rows
        // that expect no stop.
        QCOMPARE(r.stop ? r.stop->reason : QString(), stop);
        QCOMPARE(r.stop ? r.stop->point : 0, stopPoint);
        QCOMPARE(int(r.asFound.size()), asFound);
        QCOMPARE(int(r.asLeft.size()), asLeft);
        QStringList taken;
        // Each record becomes "output direction verdict" and the records are joined with ';'. With
        // no records the result is the empty string that the QString() rows expect.
        for (const SwitchRecord &sw : r.switches)
            taken << QStringLiteral("%1 %2 %3")
                         .arg(sw.output)
                         .arg(sw.direction == Direction::Rising ? "rising" : "falling",
                              sw.verdict == Verdict::Pass ? "pass" : "fail");
        QCOMPARE(taken.join(u';'), switches);
        QCOMPARE(overallVerdict(r) == Verdict::Pass, passes);
    }

    // A saved plan's absolute values, read in another unit.
    void planInAnotherUnit_data()
    {
        QTest::addColumn<QString>("tolerance");
        QTest::addColumn<double>("uncertainty"); // negative: none
        QTest::addColumn<QString>("fromUnit");   // empty: none kept
        QTest::addColumn<double>("fromFactor");
        QTest::addColumn<QString>("toUnit");
        QTest::addColumn<double>("toFactor");
        QTest::addColumn<QString>("wantTolerance"); // empty: refused
        QTest::addColumn<double>("wantUncertainty");
        // The factor is the unit per pascal, so the value is divided by the old factor and
        // multiplied by the new one. For example, 0.2 kPa gives 0.2 / 0.001 × 1 = 200 Pa and the
        // uncertainty of 0.05 kPa gives 50 Pa. For mbar to psi, 3 / 0.01 × 0.000145038 =
        // 0.0435114.
        QTest::newRow("kPa into Pa") << "0.2" << 0.05 << "kPa" << 0.001 << "Pa" << 1.0 << "200" << 50.0;
        QTest::newRow("kPa into bar") << "0.2" << -1.0 << "kPa" << 0.001 << "bar" << 0.00001 << "0.002" << -1.0;
        QTest::newRow("mbar into psi") << "3" << 0.5 << "mbar" << 0.01 << "psi" << 0.000145038 << "0.0435114"
                                       << 0.0072519;
        QTest::newRow("percent stays, uncertainty moves")
            << "0.5%" << 0.05 << "kPa" << 0.001 << "Pa" << 1.0 << "0.5%" << 50.0;
        QTest::newRow("the same unit") << "0.2" << 0.05 << "kPa" << 0.001 << "kPa" << 0.001 << "0.2" << 0.05;
        // With no unit stored, the values are taken to be in the run's unit already and stay as
        // they are.
        QTest::newRow("no unit kept: the run's") << "0.2" << 0.05 << "" << 0.0 << "Pa" << 1.0 << "0.2" << 0.05;
        // A named unit with factor 0 cannot be converted, so the plan is refused.
        QTest::newRow("a unit without a factor") << "0.2" << 0.05 << "kPa" << 0.0 << "Pa" << 1.0 << "" << 0.0;
    }

    void planInAnotherUnit()
    {
        QFETCH(QString, tolerance);
        QFETCH(double, uncertainty);
        QFETCH(QString, fromUnit);
        QFETCH(double, fromFactor);
        QFETCH(QString, toUnit);
        QFETCH(double, toFactor);
        QFETCH(QString, wantTolerance);
        QFETCH(double, wantUncertainty);
        Plan plan;
        // The tolerance text must parse, including the percent form. Otherwise the row tests
        // nothing.
        QVERIFY(parseTolerance(tolerance, plan.toleranceKind, plan.tolerance));
        if (uncertainty >= 0)
            plan.uncertainty = uncertainty;
        plan.unit = fromUnit;
        plan.unitFactor = fromFactor;
        // Kept so that a refusal can be shown to leave every field of the plan untouched.
        const Plan before = plan;
        QString problem;
        const bool converted = planInUnit(plan, toUnit, toFactor, problem);
        QCOMPARE(converted, !wantTolerance.isEmpty());
        if (!converted) {
            QCOMPARE(problem, QStringLiteral("The plan's values are in another unit"));
            QVERIFY(plan == before);
            return;
        }
        QCOMPARE(toleranceText(plan.toleranceKind, plan.tolerance), wantTolerance);
        QCOMPARE(plan.uncertainty.has_value(), wantUncertainty >= 0);
        if (plan.uncertainty)
            QVERIFY2(std::fabs(*plan.uncertainty - wantUncertainty) < 1e-9 * std::max(1.0, wantUncertainty),
                     qPrintable(QString::number(*plan.uncertainty, 'g', 17)));
        // After a successful conversion the plan no longer names a unit of its own.
        QVERIFY(plan.unit.isEmpty());
    }

    void planFile()
    {
        QTemporaryDir dir;
        Plan plan;
        // The points go up and back down with repeats, and the name fields contain non-ASCII
        // letters. The round trip must keep both the order and the text unchanged.
        plan.points = {0, 50, 100, 50, 0};
        plan.readings = 7;
        plan.toleranceKind = ToleranceKind::Absolute;
        plan.tolerance = 0.1;
        plan.uncertainty = 0.02;
        plan.standard = {QStringLiteral("PC-7"), QStringLiteral("4711"), QStringLiteral("CAL-1"), QDate(2027, 1, 31)};
        plan.customer = QStringLiteral("Pivovar Žatec");
        plan.operatorName = QStringLiteral("Jana Nováková");
        plan.unit = QStringLiteral("kPa");
        plan.unitFactor = double(0.001f);
        QString problem;
        const QString path = dir.filePath(QStringLiteral("plan.json"));
        QVERIFY(savePlan(plan, path, problem));
        const std::optional<Plan> back = loadPlan(path, problem);
        QVERIFY2(back, qPrintable(problem));
        QVERIFY(*back == plan);

        // Overwrites the same file with the given bytes and expects loadPlan to fail with exactly
        // this reason. On failure, the message shows the first 80 bytes.
        const auto refused = [&](const QByteArray &bytes, const QString &why) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(bytes);
            f.close();
            QString p;
            QVERIFY2(!loadPlan(path, p), bytes.left(80).constData());
            QCOMPARE(p, why);
        };
        // Each replace below matches planToJson's exact text: the tolerance as the string "0.1",
        // the key spacing and the indented points array. If that formatting changes, a replace
        // matches nothing, the file loads and the check fails.
        QByteArray json = planToJson(plan);
        refused("not json", QStringLiteral("The file is not a verification plan"));
        // Any file longer than kMaxPlanFileBytes is refused with the generic message, even one
        // made only of spaces.
        refused(QByteArray(kMaxPlanFileBytes + 10, ' '), QStringLiteral("The file is not a verification plan"));
        refused(QByteArray(json).replace("\"0.1\"", "\"-1\""), QStringLiteral("The tolerance is not a positive number"));
        refused(QByteArray(json).replace("\"readings_per_point\": 7", "\"readings_per_point\": 0"),
                QStringLiteral("Readings per point are 1 to 100"));
        refused(QByteArray(json).replace("2027-01-31", "31.1.2027"),
                QStringLiteral("The due date is not a date (YYYY-MM-DD)"));
        // A negative factor gets the generic message, not a reason of its own.
        refused(QByteArray(json).replace("\"factor_from_pa\": 0.0010", "\"factor_from_pa\": -0.0010"),
                QStringLiteral("The file is not a verification plan"));
        refused(QByteArray(json).replace("\"uncertainty_k2\": 0.02", "\"uncertainty_k2\": \"x\""),
                QStringLiteral("The uncertainty is not a number from 0"));
        // Builds the list "[0,1,…,59" and the closing bracket is added below, giving 60 points,
        // which is over the 50-point limit.
        QByteArray many = "[";
        for (int i = 0; i < 60; ++i)
            many += (i ? "," : "") + QByteArray::number(i);
        refused(QByteArray(json).replace("[\n        0,\n        50,\n        100,\n        50,\n        0\n    ]",
                                         many + "]"),
                QStringLiteral("A plan has 2 to 50 test points"));
    }
};

// Generates main() to run every private slot. The .moc include provides the meta-object for a
// Q_OBJECT class defined inside a .cpp file.
QTEST_MAIN(TestVerificationSteps)
#include "test_verification_steps.moc"
