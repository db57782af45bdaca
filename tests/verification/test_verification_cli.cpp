// qz5801-cli verify and certificate against the simulated transmitter, whose
// actual value follows a script as a controlled pressure source would.
#include "VerificationTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The outcome of one qz5801-cli process. exitCode stays −1 when the process times out or does not
// exit normally. In these tests 0 means the transmitter conforms, 1 means it does not or a record
// is missing, and 2 means trouble or misuse.
struct Result {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// All runs share one temporary folder holding the value script, the request log, the config home
// and the PDFs. Only the journal changes, once per test row.
class TestVerificationCli : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // init resets this before each row, so the runs within one row share a journal and separate
    // rows do not.
    QString journalPath;

    // Starts the tool against the simulator library, writes the prompt answers to its standard
    // input and waits for it to end.
    Result run(const QStringList &args, const QByteArray &input, const QStringList &env = {})
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(QZ_SIMULATOR_DIR));
        e.insert(QStringLiteral("QZSIM_VALUE_SCRIPT"), dir.filePath(QStringLiteral("script.txt")));
        e.insert(QStringLiteral("QZSIM_LOG"), dir.filePath(QStringLiteral("requests.log")));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        // Removed so that an outside setting cannot choose the journal and only --journal does.
        e.remove(QStringLiteral("QZ5801_JOURNAL"));
        // Extra entries are KEY=VALUE, split at the first '=', and they override what is set
        // above. The "no USB library" row relies on this to replace LD_LIBRARY_PATH.
        for (const QString &kv : env)
            e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
        p.setProcessEnvironment(e);
        p.start(QStringLiteral(QZ_CLI), args);
        // All answers go in at once and the channel is then closed, so a prompt past the last
        // answer sees the input end.
        p.write(input);
        p.closeWriteChannel();
        // After 60 seconds the default Result, with exit code −1, is returned.
        if (!p.waitForFinished(60000))
            return {};
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // The file is rewritten whole each time, so no values from an earlier script remain.
    void script(const QByteArray &text)
    {
        QFile f(dir.filePath(QStringLiteral("script.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // The defaults are five points rising and falling, three readings each, no wait between
    // readings and the row's journal. Options in more come after these.
    // certificateInTheChosenLanguage relies on a repeated --points replacing the default: it
    // answers only two prompts and still expects exit 0.
    QStringList verifyArgs(const QStringList &more)
    {
        return QStringList{QStringLiteral("verify"), QStringLiteral("--points"), QStringLiteral("0,50,100,50,0"),
                           QStringLiteral("--readings"), QStringLiteral("3"), QStringLiteral("--interval-ms"),
                           QStringLiteral("0"), QStringLiteral("--journal"), journalPath} +
               more;
    }

    // Pages are joined with form feeds. The result is empty when the file cannot be opened or
    // pdftotext is absent, and callers skip on empty.
    QString pdfText(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return verificationtest::pdfPages(f.readAll()).join(QStringLiteral("\f"));
    }

private slots:
    // QtTest calls init before every row, so the static counter names a new journal each time:
    // journal-1, journal-2 and so on. The request log is deleted so that a later count sees only
    // the current run's requests.
    void init()
    {
        static int count = 0;
        journalPath = dir.filePath(QStringLiteral("journal-%1.sqlite").arg(++count));
        QFile::remove(dir.filePath(QStringLiteral("requests.log")));
    }

    // The value follows the script: three readings a point, the fourth point 1 kPa low.
    void runWithAScriptedPressure_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("values");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("verdictLine");
        // Each value repeats for the three readings of a point. 50120 is 120 Pa off and 49900 is
        // 100 Pa off, both within the default tolerance. In the next row, 49000 is 1 kPa off and
        // fails.
        QTest::newRow("all pass, nominal references")
            << QByteArray("\n\n\n\n\n") << QByteArray("0*3\n50120*3\n100100*3\n49900*3\n0*3\n") << 0
            << QStringLiteral("The transmitter conforms to the tolerance at every test point.");
        QTest::newRow("one fails") << QByteArray("\n\n\n\n\n") << QByteArray("0*3\n50120*3\n100100*3\n49000*3\n0*3\n")
                                   << 1 << QStringLiteral("The transmitter does not conform to the tolerance.");
        // the reference typed: 49.000 kPa makes the low reading right; a comma works as the separator too
        QTest::newRow("typed references") << QByteArray("\n50.12\n100,1\n49.0\n\n")
                                          << QByteArray("0*3\n50120*3\n100100*3\n49000*3\n0*3\n") << 0
                                          << QStringLiteral("The transmitter conforms to the tolerance at every test point.");
        // Point 2 gets 50000, nan and 50000, one per line, so its mean cannot be taken.
        QTest::newRow("a reading that is no number")
            << QByteArray("\n\n\n\n\n") << QByteArray("0*3\n50000\nnan\n50000\n100000*3\n50000*3\n0*3\n") << 1
            << QStringLiteral("The transmitter does not conform to the tolerance.");
    }

    void runWithAScriptedPressure()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, values);
        QFETCH(int, exitCode);
        QFETCH(QString, verdictLine);
        script(values);
        const QString pdf = dir.filePath(QStringLiteral("c.pdf"));
        // These options fill the certificate's fields. The standard's due date is long past.
        const Result r = run(verifyArgs({QStringLiteral("--certificate"), pdf, QStringLiteral("--operator"),
                                         QStringLiteral("Jana Nováková"), QStringLiteral("--uncertainty"),
                                         QStringLiteral("0.05"), QStringLiteral("--tag"), QStringLiteral("PT-101"),
                                         QStringLiteral("--customer"), QStringLiteral("Pivovar Žatec"),
                                         QStringLiteral("--standard"), QStringLiteral("Calibrator PC-7"),
                                         QStringLiteral("--standard-due"), QStringLiteral("2020-01-31")}),
                             input);
        QVERIFY2(r.exitCode == exitCode, qPrintable(r.out + r.err));
        // a standard past its due date: said, and the run goes on
        QVERIFY2(r.err.contains(QStringLiteral("the reference standard is past its due date (2020-01-31)")),
                 qPrintable(r.err));
        // One prompt per point, five in all.
        QCOMPARE(r.out.count(QStringLiteral("apply it and enter the reference reading in kPa")), 5);
        QVERIFY(r.out.contains(QStringLiteral("point 3 of 5: 100 % = 100.000 kPa")));
        // Every line on standard error must carry the tool's prefix.
        for (const QString &line : r.err.split(u'\n', Qt::SkipEmptyParts))
            QVERIFY2(line.startsWith(QStringLiteral("qz5801-cli: ")), qPrintable(line));
        const QString text = pdfText(pdf);
        if (text.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QVERIFY2(text.simplified().contains(verdictLine), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Jana Nováková")));
        QVERIFY(text.contains(QStringLiteral("12345")));
        for (const QString &wanted : {QStringLiteral("Tag PT-101"), QStringLiteral("Customer Pivovar Žatec"),
                                      QStringLiteral("Name Calibrator PC-7"), QStringLiteral("Due date 2020-01-31"),
                                      QStringLiteral("The reference standard is past its due date: the run was still allowed.")})
            QVERIFY2(text.simplified().contains(wanted), qPrintable(wanted + QStringLiteral("\n") + text));
        // Only this row has a point that fails for want of a number.
        if (QByteArray(QTest::currentDataTag()) == "a reading that is no number")
            QVERIFY(text.simplified().contains(QStringLiteral("Fail: A reading is not a number")));

        // journaled once; the certificate drawn again from the record has the same text
        const Result history = run({QStringLiteral("history"), QStringLiteral("--journal"), journalPath}, {});
        QCOMPARE(history.exitCode, 0);
        QCOMPARE(history.out.count(QStringLiteral(" verification ")), 1);
        QVERIFY(history.out.contains(exitCode == 0 ? QStringLiteral("  passed") : QStringLiteral("  not passed")));
        const QString again = dir.filePath(QStringLiteral("again.pdf"));
        // Record 1 is this row's run, because init gave the row an empty journal.
        const Result redraw = run({QStringLiteral("certificate"), QStringLiteral("--record"), QStringLiteral("1"), again,
                                   QStringLiteral("--journal"), journalPath},
                                  {});
        QVERIFY2(redraw.exitCode == 0, qPrintable(redraw.err));
        QCOMPARE(pdfText(again), text);
    }

    // In the window's languages through the tool's own message files.
    void certificateInTheChosenLanguage_data()
    {
        // Each title is the one the tool's message files hold for that language.
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::newRow("en") << "en" << "Verification certificate";
        QTest::newRow("cs") << "cs" << "Osvědčení o ověření";
        QTest::newRow("de") << "de" << "Prüfbescheinigung";
    }

    void certificateInTheChosenLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        // A single scripted value, and one empty answer for each of the two points in 0,0.
        script("0\n");
        const QString pdf = dir.filePath(QStringLiteral("c-%1.pdf").arg(language));
        const Result r = run(verifyArgs({QStringLiteral("--points"), QStringLiteral("0,0"), QStringLiteral("--language"),
                                         language, QStringLiteral("--certificate"), pdf}),
                             "\n\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        if (text.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QVERIFY2(text.contains(title), qPrintable(text));
    }

    // The transmitter stops answering at the third point: the run ends there,
    // says so, and its record and certificate say so too.
    void transmitterLostMidway()
    {
        // A first, whole run only counts how many requests a full verification makes.
        script("0*3\n50000*3\n100000*3\n50000*3\n0*3\n");
        // counted from a whole run: the configuration and serial number read, then two requests a reading
        const Result whole = run(verifyArgs({}), "\n\n\n\n\n");
        QCOMPARE(whole.exitCode, 0);
        // A separate journal keeps the interrupted run's history and record apart from the whole
        // run's.
        journalPath += QStringLiteral(".lost");
        QFile log(dir.filePath(QStringLiteral("requests.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The log holds one line per request.
        const int requests = log.readAll().count('\n');
        QFile::remove(log.fileName());
        // 5 points × 3 readings × 2 requests = 30 requests for the readings. Taking these away
        // leaves the set-up. Adding back 2 × 3 × 2 = 12 for points 1 and 2, plus 2 more, lands
        // within point 3. With N logged lines, failFrom is N − 16.
        const int failFrom = requests - 5 * 3 * 2 + 2 * 3 * 2 + 2; // inside point 3
        const QString pdf = dir.filePath(QStringLiteral("lost.pdf"));
        const Result r = run(verifyArgs({QStringLiteral("--certificate"), pdf}), "\n\n\n\n\n",
                             {QStringLiteral("QZSIM_FAIL_FROM=%1").arg(failFrom)});
        // A lost transmitter is trouble, so the exit code is 2 rather than 1.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("qz5801-cli: point 3: Device not reply; the run ends here")),
                 qPrintable(r.err));
        QVERIFY(!r.out.contains(QStringLiteral("point 4 of 5")));
        QVERIFY(r.out.contains(QStringLiteral("result: not finished")));
        const Result history = run({QStringLiteral("history"), QStringLiteral("--journal"), journalPath}, {});
        QVERIFY2(history.out.contains(QStringLiteral("verification  serial 12345 at 1-1  failed")), qPrintable(history.out));
        QVERIFY(history.out.contains(QStringLiteral("The transmitter stopped answering at point 3")));
        const QString text = pdfText(pdf);
        if (text.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        QVERIFY2(text.simplified().contains(
                     QStringLiteral("The run did not finish: The transmitter stopped answering (as found, Point 3)")),
                 qPrintable(text));
    }

    // A plan the window saved, its points overridden on the command line.
    void planFromAFile()
    {
        // The plan holds three points and one reading per point. --points 0,50 on the command line
        // replaces the points, while the operator and the reading count still come from the file.
        verification::Plan plan;
        plan.points = {0, 25, 50};
        plan.readings = 1;
        plan.tolerance = 2;
        plan.operatorName = QStringLiteral("Petr Svoboda");
        QString problem;
        const QString path = dir.filePath(QStringLiteral("plan.json"));
        QVERIFY(verification::savePlan(plan, path, problem));
        // One reading per point: 0, then 49000 at 50 %.
        script("0\n49000\n");
        const Result r = run({QStringLiteral("verify"), QStringLiteral("--plan"), path, QStringLiteral("--points"),
                              QStringLiteral("0,50"), QStringLiteral("--interval-ms"), QStringLiteral("0"),
                              QStringLiteral("--journal"), journalPath, QStringLiteral("--json")},
                             "\n\n");
        QCOMPARE(r.exitCode, 0); // 1 kPa off, 2 % of 100 kPa allowed
        // The JSON follows the prompt text, so it is read from the first '{'.
        const QJsonObject o = QJsonDocument::fromJson(r.out.mid(r.out.indexOf(u'{')).toUtf8()).object();
        QCOMPARE(o.value("as_found").toArray().size(), 2);
        QCOMPARE(o.value("plan").toObject().value("operator").toString(), QStringLiteral("Petr Svoboda"));
        QCOMPARE(o.value("plan").toObject().value("readings_per_point").toInt(), 1);
        // a tolerance the window saved in kPa, the run in Pa
        plan.toleranceKind = verification::ToleranceKind::Absolute;
        plan.tolerance = 0.2;
        plan.unit = QStringLiteral("kPa");
        plan.unitFactor = double(0.001f);
        QVERIFY(verification::savePlan(plan, path, problem));
        script("0\n50150\n");
        const Result inPa = run({QStringLiteral("verify"), QStringLiteral("--plan"), path, QStringLiteral("--points"),
                                 QStringLiteral("0,50"), QStringLiteral("--unit"), QStringLiteral("Pa"),
                                 QStringLiteral("--interval-ms"), QStringLiteral("0"), QStringLiteral("--journal"),
                                 journalPath, QStringLiteral("--json")},
                                "\n\n");
        QCOMPARE(inPa.exitCode, 0); // 150 Pa off, 200 Pa allowed
        const QJsonObject p = QJsonDocument::fromJson(inPa.out.mid(inPa.out.indexOf(u'{')).toUtf8()).object();
        QCOMPARE(p.value("plan").toObject().value("tolerance").toString(), QStringLiteral("200"));
        QCOMPARE(p.value("unit").toObject().value("text").toString(), QStringLiteral("Pa"));
        // A plan file that does not exist is trouble, exit 2.
        const Result broken = run({QStringLiteral("verify"), QStringLiteral("--plan"), dir.filePath(QStringLiteral("none.json")),
                                   QStringLiteral("--journal"), journalPath},
                                  {});
        QCOMPARE(broken.exitCode, 2);
    }

    // --json: the whole run, as journaled, with its hash and record
    void jsonResult()
    {
        // Two readings per point, matching --readings 2.
        script("0*2\n100700*2\n");
        const Result r = run(verifyArgs({QStringLiteral("--points"), QStringLiteral("0,100"), QStringLiteral("--readings"),
                                         QStringLiteral("2"), QStringLiteral("--json"), QStringLiteral("--tolerance"),
                                         QStringLiteral("0.5")}),
                             "\n100.1\n");
        QCOMPARE(r.exitCode, 1); // 0.6 kPa off at 100 %, 0.5 kPa allowed
        const int json = r.out.indexOf(u'{');
        QVERIFY2(json >= 0, qPrintable(r.out));
        const QJsonObject o = QJsonDocument::fromJson(r.out.mid(json).toUtf8()).object();
        QCOMPARE(o.value("result").toString(), QStringLiteral("fail"));
        QCOMPARE(o.value("plan").toObject().value("tolerance").toString(), QStringLiteral("0.5"));
        const QJsonArray points = o.value("as_found").toArray();
        QCOMPARE(points.size(), 2);
        // The typed 100.1 kPa reaches Pa through float values. The expected number is built the
        // same way, 100.1f divided by 0.001f, so it can be compared exactly. 100700 − 100100 gives
        // 600 Pa off.
        QCOMPARE(points[1].toObject().value("reference_pa").toDouble(), double(100.1f) / double(0.001f));
        QCOMPARE(points[1].toObject().value("result").toString(), QStringLiteral("fail"));
        // Record 1, because the row's journal starts empty. The hash is 64 hex digits, the length
        // of a SHA-256.
        QCOMPARE(o.value("record").toInt(), 1);
        QCOMPARE(o.value("data_sha256").toString().size(), 64);
    }

    // Each row must end with exit 2 and its message on standard error. The env entries make the
    // simulator fail in the named way.
    void troubleAndUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("env");
        QTest::newRow("reference no number") << QStringList{} << QByteArray("\nfifty\n") << 2
                                             << "point 2: \"fifty\" is not a number" << QStringList{};
        // nothing measured: trouble, never the 1 of points that fail
        QTest::newRow("no transmitter") << QStringList{} << QByteArray("\n\n\n\n\n") << 2
                                        << "No transmitter is attached" << QStringList{"QZSIM_DEVICES=0"};
        QTest::newRow("no reply") << QStringList{} << QByteArray("\n\n\n\n\n") << 2
                                  << "the configuration could not be read" << QStringList{"QZSIM_FAULT=no-reply"};
        QTest::newRow("may not open it") << QStringList{} << QByteArray("\n\n\n\n\n") << 2
                                         << "may not open it" << QStringList{"QZSIM_DENIED=all"};
        // LD_LIBRARY_PATH points at a folder that does not exist, so the USB library cannot be
        // loaded.
        QTest::newRow("no USB library")
            << QStringList{} << QByteArray("\n\n\n\n\n") << 2 << "Cannot find usb serial library"
            << QStringList{QStringLiteral("LD_LIBRARY_PATH=%1/missing-entry").arg(QStringLiteral(QZ_SIMULATOR_DIR))};
        // One answer is given, but point 2 needs another.
        QTest::newRow("input ends") << QStringList{} << QByteArray("\n") << 2 << "standard input ended before point 2" << QStringList{};
        QTest::newRow("one point") << QStringList{"--points", "50"} << QByteArray() << 2
                                   << "--points: \"50\" is not 2 to 50 percentages" << QStringList{};
        QTest::newRow("tolerance") << QStringList{"--tolerance", "-1%"} << QByteArray() << 2
                                   << "--tolerance: \"-1%\" is not a positive number" << QStringList{};
        QTest::newRow("readings") << QStringList{"--readings", "0"} << QByteArray() << 2
                                  << "--readings: \"0\" is not a number from 1 to 100" << QStringList{};
        QTest::newRow("language") << QStringList{"--language", "fr"} << QByteArray() << 2
                                  << "--language: \"fr\" is not en, cs or de" << QStringList{};
        // A journal cannot be created under /proc, so the run must refuse before measuring
        // anything.
        QTest::newRow("journal unusable") << QStringList{"--journal", "/proc/nope/j.sqlite"} << QByteArray() << 2
                                          << "Nothing was measured: every run is journaled" << QStringList{};
    }

    void troubleAndUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(QStringList, env);
        // Every row scripts a value, though most stop before reading one.
        script("0\n");
        const Result r = run(verifyArgs(args), input, env);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void certificateOfARecordThatIsNoRun()
    {
        script("0\n");
        // a record of another kind, made by a dry write of nothing
        const Result missing = run({QStringLiteral("certificate"), QStringLiteral("--record"), QStringLiteral("7"),
                                    dir.filePath(QStringLiteral("x.pdf")), QStringLiteral("--journal"), journalPath},
                                   {});
        // The row's journal has no record 7. That gives exit 1, and no PDF may be left behind.
        QCOMPARE(missing.exitCode, 1);
        QVERIFY2(missing.err.contains(QStringLiteral("The journal has no record #7")), qPrintable(missing.err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.pdf"))));
        // Without --record there is nothing to draw, which is misuse, exit 2.
        const Result noRecord = run({QStringLiteral("certificate"), dir.filePath(QStringLiteral("x.pdf"))}, {});
        QCOMPARE(noRecord.exitCode, 2);
    }
};

QTEST_MAIN(TestVerificationCli)
#include "test_verification_cli.moc"
