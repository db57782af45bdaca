// The window's verification run: from the Application menu, fed by the
// window's own polls only, the zero correction through the window's own
// operation, journaled and certified, with the trend open; keyboard only.
#include "WindowFixture.h"

#include "Journal.h"
#include "NumberText.h"
#include "OperatorTools.h"
#include "SimulatorSupport.h"
#include "TrendView.h"
#include "VerificationDialog.h"
#include "VerificationTestSupport.h"
#include "VerificationTools.h"
#include "WindowJournal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

using namespace shelltest;
using namespace simtest;
using namespace verification;

class TestVerificationWindow : public QObject, protected WindowFixture {
    Q_OBJECT

    QStringList boxes;
    QString savedCertificate;
    QTemporaryDir dir;
    TWindowJournal *book = nullptr;
    TVerificationTools *tools = nullptr;

    TMainF &connectedWindow()
    {
        makeWindow().CCmPoStartu();
        book = new TWindowJournal(*window, journalAddress());
        tools = new TVerificationTools(*window);
        return *window;
    }

    journal::Address journalAddress() const
    {
        journal::Address a;
        a.path = dir.filePath(QStringLiteral("journal-%1.sqlite").arg(QTest::currentTestFunction()));
        return a;
    }

    // The dialog through the menu, its plan typed as the operator would.
    TVerificationDialog &openWithPlan(TMainF &w, const QString &points, int readings)
    {
        QAction *item = w.menuApplication->findChild<QAction *>(QStringLiteral("menuVerification"));
        if (!item) // the menu holds it, its parent is the window
            item = w.findChild<QAction *>(QStringLiteral("menuVerification"));
        item->trigger();
        TVerificationDialog &d = *tools->dialog;
        d.pointsEdit->clear();
        QTest::keyClicks(d.pointsEdit, points);
        d.readingsSpin->setValue(readings);
        d.operatorEdit->setText(QStringLiteral("Jana Nováková"));
        return d;
    }

    // One tick of the window's timer with the simulated transmitter at this value.
    void tick(TMainF &w, float pascal)
    {
        qzsim_set_value(pascal);
        w.Timer1Timer();
    }

private slots:
    void init()
    {
        startWindowTest();
        qzsim_reset();
        boxes.clear();
        savedCertificate = dir.filePath(QStringLiteral("certificate.pdf"));
        DialogHooks hooks;
        hooks.message = [this](QWidget *, const MessageRequest &r) {
            boxes << r.title + ": " + r.text;
            return agree(r);
        };
        hooks.saveFile = [this](QWidget *, const FileDialogRequest &) { return savedCertificate; };
        hookDialogs(hooks);
        setPauseFunction([](unsigned) {});
    }

    void cleanup() { endWindowTest(); }

    void menuItemAndTexts()
    {
        TMainF &w = connectedWindow();
        const QList<QAction *> items = w.menuApplication->actions();
        const qsizetype at = items.indexOf(tools->menuVerification);
        QVERIFY(at > 0);
        QCOMPARE(tools->menuVerification->text(), QStringLiteral("Verification..."));
        // among the tools, before the separator that sets Exit apart
        QVERIFY(items.indexOf(w.menuExit) > at + 1);
        QVERIFY(items[at + 1]->isSeparator());
        tools->menuVerification->trigger();
        QVERIFY(tools->dialog && tools->dialog->isVisible());
        // every field has a caption a screen reader reads with it
        for (QWidget *e : tools->dialog->findChildren<QWidget *>()) {
            if (!qobject_cast<QLineEdit *>(e) && !qobject_cast<QSpinBox *>(e))
                continue;
            if (qobject_cast<QSpinBox *>(e->parentWidget())) // the spin box's own edit: the spin box has the caption
                continue;
            bool captioned = false;
            for (QLabel *l : tools->dialog->findChildren<QLabel *>())
                captioned = captioned || (l->buddy() == e && !l->text().isEmpty());
            QVERIFY2(captioned, qPrintable(e->objectName()));
        }
    }

    // The whole run with the trend open: the transmitter hears the window's
    // polls and the zero correction's own frames, nothing else.
    void runOnTheWindowsPolls()
    {
        TMainF &w = connectedWindow();
        w.CmkPa(); // the run takes the unit the window shows
        w.operatorTools->showTrend();
        QVERIFY(w.operatorTools->trendWindow);
        TVerificationDialog &d = openWithPlan(w, QStringLiteral("0,100"), 2);
        qzsim_clear_logs();
        QTest::mouseClick(d.startButton, Qt::LeftButton);
        QCOMPARE(d.session.state(), Session::State::Reference); // Device Info gave the serial number
        // the window's own Device Info, once, as the operator would run it: the certificate names the serial number
        QCOMPARE(requestLog(), QStringList{QStringLiteral("read 7/2")});
        QCOMPARE(boxes, QStringList{QStringLiteral("Info: Serial number is 12345")});
        QVERIFY(w.checkActualValue->isChecked());
        QVERIFY(d.referenceEdit->hasFocus() || !QApplication::focusWidget());
        QVERIFY2(d.prompt->accessibleName().contains(QStringLiteral("Point 1 / 2: 0 % = 0.0000 kPa")),
                 qPrintable(d.prompt->accessibleName()));
        QCOMPARE(d.referenceEdit->accessibleDescription(), d.prompt->accessibleName());

        qzsim_clear_logs();
        int ticks = 0;
        // point 1: Enter alone takes the nominal 0 Pa
        QTest::keyClick(d.referenceEdit, Qt::Key_Return);
        tick(w, 100), ++ticks;
        QCOMPARE(d.referenceEdit->accessibleDescription(), QStringLiteral("Taking readings: 1 / 2, 0.1000 kPa"));
        tick(w, 300), ++ticks;
        QCOMPARE(d.results->count(), 1);
        QVERIFY2(d.results->item(0)->text().contains(QStringLiteral("Error 0.2000 kPa: Pass")),
                 qPrintable(d.results->item(0)->text()));
        // heard in the field the focus stays in: the point's result, then the next prompt
        QVERIFY2(d.referenceEdit->accessibleDescription().startsWith(d.results->item(0)->text() +
                                                                     QStringLiteral("\nas found, Point 2 / 2")),
                 qPrintable(d.referenceEdit->accessibleDescription()));
        // point 2: 100.05 kPa typed
        QTest::keyClicks(d.referenceEdit, QStringLiteral("100.05"));
        QTest::keyClick(d.referenceEdit, Qt::Key_Return);
        tick(w, 100900), ++ticks;
        tick(w, 100900), ++ticks;
        QCOMPARE(d.session.state(), Session::State::PhaseDone);
        QVERIFY(d.results->item(1)->text().contains(QStringLiteral("Error 0.8500 kPa: Fail")));
        QStringList polls;
        for (int i = 0; i < ticks; ++i)
            polls << QStringLiteral("command 1") << QStringLiteral("query 4");
        QCOMPARE(requestLog(), polls);

        // the window's own zero correction; its frames are its own, journaled as ever
        qzsim_set_value(300);
        QTest::mouseClick(d.zeroButton, Qt::LeftButton);
        QVERIFY(d.session.run().zeroAdjustment);
        QCOMPARE(d.session.run().zeroAdjustment->second, -300.0f);
        // once more, 100 Pa over the new zero: the adjustment runs from the offset as found to the last
        qzsim_set_value(400);
        QTest::mouseClick(d.zeroButton, Qt::LeftButton);
        QCOMPARE(*d.session.run().zeroAdjustment, std::pair(0.0f, -400.0f));
        QTest::mouseClick(d.asLeftButton, Qt::LeftButton);
        QTest::keyClick(d.referenceEdit, Qt::Key_Return);
        tick(w, 0);
        tick(w, 0);
        QTest::keyClick(d.referenceEdit, Qt::Key_Return);
        tick(w, 100000);
        tick(w, 100000);
        // switch points by their keys: output 1 (Compression, 60 kPa) while the pressure falls from 70 kPa
        QTest::mouseClick(d.switchButton, Qt::LeftButton);
        tick(w, 70000 + 400); // the simulator adds its offset, now -400 Pa
        tick(w, 60100 + 400);
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(d.focusWidget() ? d.focusWidget() : static_cast<QWidget *>(&d), Qt::Key_1);
        QCOMPARE(d.session.run().switches.size(), std::size_t(1));
        QCOMPARE(d.session.run().switches[0].direction, Direction::Falling);
        QCOMPARE(d.session.run().switches[0].readingPa, 60100.0);

        QTest::mouseClick(d.finishButton, Qt::LeftButton);
        book->waitForRecords();
        QTRY_VERIFY(d.journaled);
        const std::vector<journal::Entry> all = journal::Journal(journalAddress()).history({});
        // newest by the journal's sequence: the run, recorded after its zero correction though begun first
        QCOMPARE(all.size(), std::size_t(3));
        for (std::size_t i : {1, 2}) {
            QCOMPARE(all[i].operation, QStringLiteral("zero correction"));
            QCOMPARE(all[i].result, journal::Result::Written);
        }
        const journal::Entry &run = all[0];
        QCOMPARE(run.operation, QStringLiteral("verification"));
        QCOMPARE(run.serial, std::optional<int>(12345));
        const std::optional<journal::Attachment> a = journal::Journal(journalAddress()).attachment(run.id);
        QVERIFY(a);
        QCOMPARE(a->data, runData(d.session.run()));
        QCOMPARE(a->certificate, d.session.run().certificate);
        const QString certificate = d.session.run().certificate;
        // the serial number known, the next run starts without a frame of its own
        qzsim_clear_logs();
        d.startButton->click();
        QCOMPARE(d.session.state(), Session::State::Reference);
        QCOMPARE(requestLog(), QStringList{});
        QFile pdf(savedCertificate);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QString text = verificationtest::pdfPages(pdf.readAll()).join(u'\n').simplified();
        if (text.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        for (const QString &wanted : {certificate, a->dataSha256, QStringLiteral("Results as left"),
                                      QStringLiteral("Zero correction: zero offset 0.0000 kPa → -0.4000 kPa"),
                                      QStringLiteral("Switch points"), QStringLiteral("Jana Nováková")})
            QVERIFY2(text.contains(wanted), qPrintable(wanted + QStringLiteral("\n") + text));
    }

    // The transmitter goes mid-point: the window's tick switches the live value
    // off, the run ends there and its record says so.
    void transmitterLostMidway()
    {
        TMainF &w = connectedWindow();
        TVerificationDialog &d = openWithPlan(w, QStringLiteral("0,50,100"), 3);
        d.startButton->click();
        QTest::keyClick(d.referenceEdit, Qt::Key_Return);
        tick(w, 0);
        qzsim_set_device_count(0);
        for (int i = 0; i < 3 && d.session.state() != Session::State::Finished; ++i)
            w.Timer1Timer();
        QCOMPARE(d.session.state(), Session::State::Finished);
        QVERIFY(!w.checkActualValue->isChecked());
        QVERIFY2(d.prompt->text().contains(QStringLiteral("The transmitter stopped answering")), qPrintable(d.prompt->text()));
        book->waitForRecords();
        QTRY_VERIFY(d.journaled);
        const std::vector<journal::Entry> all = journal::Journal(journalAddress()).history({});
        QCOMPARE(all.size(), std::size_t(1));
        QCOMPARE(all[0].result, journal::Result::Failed);
        QCOMPARE(all[0].detail, QStringLiteral("The transmitter stopped answering at point 1"));
    }

    // As found only, with a standard past its due date and an output set to
    // Off: the flag is heard first, each result with the next prompt, the Off
    // output's key takes nothing, and the record and certificate hold as found alone.
    void asFoundOnly()
    {
        TMainF &w = connectedWindow();
        w.CmkPa();
        w.comboBoxConfiguration2->setCurrentIndex(0); // Off, written to the transmitter
        w.CmKonfigurace();
        boxes.clear();
        TVerificationDialog &d = openWithPlan(w, QStringLiteral("0,100"), 1);
        d.standardDueEdit->setText(QStringLiteral("2020-01-31"));
        d.uncertaintyEdit->setText(QStringLiteral("0.05"));
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.startButton->setFocus();
        QTest::keyClick(d.startButton, Qt::Key_Space);
        const QString overdue = QStringLiteral("The reference standard is past its due date: the run was still allowed.");
        QVERIFY2(d.referenceEdit->accessibleDescription().startsWith(overdue + QStringLiteral("\nas found, Point 1 / 2")),
                 qPrintable(d.referenceEdit->accessibleDescription()));
        // keyboard only: the keys go where the focus is, and it stays in the reference field all along
        const auto key = [&](Qt::Key k) {
            QVERIFY(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), k);
        };
        QCOMPARE(QApplication::focusWidget(), d.referenceEdit);
        key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), d.referenceEdit);
        tick(w, 100);
        QCOMPARE(QApplication::focusWidget(), d.referenceEdit);
        key(Qt::Key_Return);
        QCOMPARE(d.session.state(), Session::State::Collecting);
        QCOMPARE(d.referenceEdit->accessibleDescription(), QStringLiteral("Taking readings: 0 / 1"));
        tick(w, 100200);
        QCOMPARE(d.session.state(), Session::State::PhaseDone);
        QCOMPARE(QApplication::focusWidget(), d.prompt); // it says what comes next
        QVERIFY2(d.prompt->accessibleName().startsWith(d.results->item(1)->text() + QStringLiteral("\n0 points fail")),
                 qPrintable(d.prompt->accessibleName()));
        QVERIFY(d.results->item(1)->text().contains(QStringLiteral("Pass (conclusive)")));

        d.switchButton->click();
        QVERIFY(d.outputButtons[0]->isEnabled());
        QVERIFY(!d.outputButtons[1]->isEnabled());
        tick(w, 70000);
        tick(w, 65000);
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        QTest::keyClick(d.focusWidget() ? d.focusWidget() : static_cast<QWidget *>(&d), Qt::Key_2);
        QVERIFY(d.session.run().switches.empty());
        QCOMPARE(d.prompt->accessibleName(), QStringLiteral("Output 2 has no switching mode"));

        d.finishButton->click();
        book->waitForRecords();
        QTRY_VERIFY(d.journaled);
        const std::vector<journal::Entry> all = journal::Journal(journalAddress()).history({});
        QCOMPARE(all.size(), std::size_t(2)); // the write, then the run
        QCOMPARE(all[0].operation, QStringLiteral("verification"));
        QCOMPARE(all[0].result, journal::Result::Passed);
        QCOMPARE(all[0].detail, QStringLiteral("0 of 2 points fail"));
        QFile pdf(savedCertificate);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        const QString text = verificationtest::pdfPages(pdf.readAll()).join(u'\n').simplified();
        if (text.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        for (const QString &wanted : {overdue, QStringLiteral("Results as found"), QStringLiteral("No adjustment"),
                                      QStringLiteral("The transmitter conforms to the tolerance at every test point."),
                                      QStringLiteral("Due date 2020-01-31"), QStringLiteral("Output 2 Off;")})
            QVERIFY2(text.contains(wanted), qPrintable(wanted + QStringLiteral("\n") + text));
        QVERIFY(!text.contains(QStringLiteral("Results as left")));
        QVERIFY(!text.contains(QStringLiteral("Switch points")));
    }

    // Save plan... and Load plan... through the window's file dialogs.
    void planSavedAndLoaded()
    {
        TMainF &w = connectedWindow();
        w.CmkPa();
        TVerificationDialog &d = openWithPlan(w, QStringLiteral("0,20,40"), 4);
        d.toleranceEdit->setText(QStringLiteral("0.2"));
        d.customerEdit->setText(QStringLiteral("Pivovar Žatec"));
        const QString path = dir.filePath(QStringLiteral("saved-plan.json"));
        DialogHooks hooks = setDialogHooks({});
        DialogHooks files = hooks;
        files.saveFile = [&](QWidget *, const FileDialogRequest &) { return path; };
        files.openFile = [&](QWidget *, const FileDialogRequest &) { return path; };
        setDialogHooks(files);
        d.saveButton->click();
        d.showPlan(Plan{});
        QCOMPARE(d.pointsEdit->text(), QStringLiteral("0,25,50,75,100,75,50,25,0"));
        d.loadButton->click();
        QCOMPARE(d.pointsEdit->text(), QStringLiteral("0,20,40"));
        QCOMPARE(d.readingsSpin->value(), 4);
        QCOMPARE(d.toleranceEdit->text(), QStringLiteral("0.2"));
        QCOMPARE(d.customerEdit->text(), QStringLiteral("Pivovar Žatec"));
        // saved in kPa, loaded while the window shows Pa: the same tolerance
        w.CmPa();
        d.loadButton->click();
        setDialogHooks(hooks);
        QCOMPARE(d.toleranceEdit->text(), QStringLiteral("200"));
        QVERIFY(boxes.isEmpty());
    }

    void planRefusedWithAReason()
    {
        TMainF &w = connectedWindow();
        TVerificationDialog &d = openWithPlan(w, QStringLiteral("50"), 3);
        d.startButton->click();
        QCOMPARE(d.session.state(), Session::State::Idle);
        QCOMPARE(boxes, QStringList{QStringLiteral("Error: A plan has 2 to 50 test points")});
        d.pointsEdit->setText(QStringLiteral("0,100"));
        // a value and a mode edited in the window, not written: the certificate would name a configuration
        // the transmitter does not hold
        const QString notTheTransmitters = QStringLiteral("Error: The window's configuration is not the "
                                                          "transmitter's: read or write the configuration, then start again.");
        for (int edit = 0; edit < 2; ++edit) {
            boxes.clear();
            if (edit == 0)
                w.higherValue1 += 1;
            else
                w.comboBoxConfiguration3->setCurrentIndex(4);
            qzsim_clear_logs();
            d.startButton->click();
            QCOMPARE(d.session.state(), Session::State::Idle);
            QCOMPARE(boxes, QStringList{notTheTransmitters});
            QCOMPARE(requestLog(), QStringList{}); // refused before any frame
            w.CmVycist(); // read again: the window shows the transmitter's
        }
        boxes.clear();
        d.startButton->click();
        QCOMPARE(d.session.state(), Session::State::Reference);
        d.finishButton->click();
        d.standardDueEdit->setText(QStringLiteral("2020-01-01"));
        QVERIFY(d.overdueLabel->isVisibleTo(&d));
        d.standardDueEdit->setText(QStringLiteral("2999-01-01"));
        QVERIFY(!d.overdueLabel->isVisibleTo(&d));
    }
};

QZ_SHELL_TEST_MAIN(TestVerificationWindow)
#include "test_verification_window.moc"
