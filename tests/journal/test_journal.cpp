#include "Journal.h"
#include "JournalTestSupport.h"

#include "FileSizeLimit.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <set>
#include <cstdio>
#include <cstring>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/fsuid.h>
#include <sys/stat.h>
#endif

using journal::Entry;
using journal::Journal;
using journal::JournalError;
using journal::MemoryContent;
using journal::Result;
using journaltest::Journals;

namespace {

// The configuration writer `writer` sends in its attempt `index`: every
// record's content tells whose it is, so a mixed record shows.
MemoryContent contentOf(int writer, int index)
{
    std::vector<uint8_t> image(1024, 0);
    const float gravity = 1000.0f + float(writer);
    std::memcpy(image.data() + 894, &gravity, 4);
    for (int i = 0; i < 27; ++i)
        image[std::size_t(67 + i)] = uint8_t(writer * 31 + index * 7 + i);
    return journal::configurationContent(image);
}

Entry entryOf(int writer, int index)
{
    Entry e;
    journal::stampEntry(e, QStringLiteral("test_journal"), QStringLiteral("1.0"));
    e.operation = QStringLiteral("write-config");
    e.serial = 10000 + writer;
    e.location = QStringLiteral("1-%1").arg(writer);
    e.fileName = QStringLiteral("/cfg/writer-%1/attempt-%2.cfg").arg(writer).arg(index);
    e.before = contentOf(writer, index - 1);
    e.requested = contentOf(writer, index);
    return e;
}

// One writer's share of the concurrent run: begin, then complete, `count` times.
void writeRecords(const journal::Address &address, int writer, int count)
{
    Journal j(address);
    for (int i = 0; i < count; ++i) {
        Entry e = entryOf(writer, i);
        const qint64 id = j.begin(e);
        j.complete(id, Result::Written, e.requested, QStringLiteral("writer %1 attempt %2").arg(writer).arg(i));
    }
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// As the child process: "begin" leaves a record begun and waits to be killed;
// "write" is one more writer of the concurrent run.
int childMain()
{
    const QStringList args = qEnvironmentVariable("QZ_JOURNAL_CHILD").split(QLatin1Char('\n'));
    const std::optional<journal::Address> address = journal::parseAddress(args.value(1), nullptr);
    if (!address)
        return 2;
    try {
        if (args.value(0) == QLatin1String("begin")) {
            Journal j(*address);
            Entry e = entryOf(99, 1);
            std::printf("%lld\n", j.begin(e));
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(60));
            return 0;
        }
        writeRecords(*address, args.value(2).toInt(), args.value(3).toInt());
        return 0;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

QProcess *startChild(const QStringList &args)
{
    auto *p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QZ_JOURNAL_CHILD"), args.join(QLatin1Char('\n')));
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(), {});
    return p;
}

void addBackendRows()
{
    QTest::addColumn<QString>("kind");
    for (const QString &kind : journaltest::backends())
        QTest::newRow(qPrintable(kind)) << kind;
}

} // namespace

class JournalTest : public QObject {
    Q_OBJECT

private slots:
    // Every field comes back as stored; hostile names are data, not SQL.
    void recordsRoundTrip_data() { addBackendRows(); }
    void recordsRoundTrip()
    {
        QFETCH(QString, kind);
        Journals journals(kind);
        const journal::Address address = journals.fresh();
        Journal j(address);

        Entry e = entryOf(1, 1);
        e.location = QStringLiteral("1-2'); DROP TABLE qz5801_journal; --");
        e.fileName = QStringLiteral("/tmp/a\"b'c;\n--\\ %s %n ü😀\x01.cfg");
        e.fileSha256 = QStringLiteral("ab").repeated(32);
        const qint64 id = j.begin(e);
        QVERIFY(id > 0);

        // committed before it is completed: another connection sees it, begun
        {
            Journal other(address);
            const std::optional<Entry> seen = other.record(id);
            QVERIFY(seen);
            QCOMPARE(seen->result, Result::Begun);
            QCOMPARE(journal::resultName(seen->result), QStringLiteral("not finished"));
            QVERIFY(!seen->finished.isValid());
            QCOMPARE(seen->before, e.before);
        }

        MemoryContent after = e.requested;
        after.regions[67][3] = char(0x55);
        j.complete(id, Result::VerifyFailed, after, QStringLiteral("output 1 lower"));
        const std::optional<Entry> r = j.record(id);
        QVERIFY(r);
        QCOMPARE(r->location, e.location);
        QCOMPARE(r->fileName, e.fileName);
        QCOMPARE(r->fileSha256, e.fileSha256);
        QCOMPARE(r->station, e.station);
        QCOMPARE(r->user, e.user);
        QCOMPARE(r->program, QStringLiteral("test_journal"));
        QCOMPARE(r->version, QStringLiteral("1.0"));
        QCOMPARE(r->processId, QCoreApplication::applicationPid());
        QCOMPARE(r->serial, std::optional<int>(10001));
        QCOMPARE(r->before, e.before);
        QCOMPARE(r->requested, e.requested);
        QCOMPARE(r->after, after);
        QCOMPARE(r->result, Result::VerifyFailed);
        QCOMPARE(r->detail, QStringLiteral("output 1 lower"));
        QCOMPARE(r->begun.timeSpec(), Qt::UTC);
        QVERIFY(r->begun.msecsTo(QDateTime::currentDateTimeUtc()) < 60000);
        QVERIFY(r->finished >= r->begun);
        QCOMPARE(r->after.differingFields(r->requested), QStringList{"output 1 lower"});

        // the table is still there and holds just this record
        QCOMPARE(j.history({}).size(), std::size_t(1));

        // a finished record cannot be completed again, nor one that does not exist
        QVERIFY_THROWS_EXCEPTION(JournalError, j.complete(id, Result::Written, {}, {}));
        QVERIFY_THROWS_EXCEPTION(JournalError, j.complete(id + 1000, Result::Written, {}, {}));
    }

    // History: newest first, by serial, since a time; the latest written write of a serial.
    void historyAndLatestWritten_data() { addBackendRows(); }
    void historyAndLatestWritten()
    {
        QFETCH(QString, kind);
        Journals journals(kind);
        Journal j(journals.fresh());
        const auto add = [&](int serial, const char *operation, Result result) {
            Entry e = entryOf(serial, 0);
            e.serial = serial;
            e.operation = QLatin1String(operation);
            const qint64 id = j.begin(e);
            if (result != Result::Begun)
                j.complete(id, result, {}, {});
            QTest::qWait(3); // distinct milliseconds
            return id;
        };
        const qint64 first = add(7, "write-config", Result::Written);
        const QDateTime between = QDateTime::currentDateTimeUtc();
        QTest::qWait(3);
        const qint64 restore = add(7, "restore", Result::Written);
        add(8, "write-config", Result::Written);
        add(7, "write-config", Result::VerifyFailed);
        add(7, "write-config", Result::Begun);
        add(7, "zero correction", Result::Written);

        const std::vector<Entry> all = j.history({});
        QCOMPARE(all.size(), std::size_t(6));
        for (std::size_t i = 1; i < all.size(); ++i)
            QVERIFY(all[i - 1].begun >= all[i].begun && all[i - 1].id > all[i].id);

        journal::Filter only7;
        only7.serial = 7;
        QCOMPARE(j.history(only7).size(), std::size_t(5));
        only7.since = between;
        QCOMPARE(j.history(only7).size(), std::size_t(4));
        QCOMPARE(j.history(only7).back().id, restore);

        QCOMPARE(j.latestWritten(7)->id, restore);
        QCOMPARE(j.latestWritten(8)->serial, std::optional<int>(8));
        QVERIFY(!j.latestWritten(9));
        QVERIFY(first < restore);
    }

    // Eight writers in threads and two in other processes at once: every
    // record is there, complete and whole, none taken for another's.
    void concurrentWritersLoseNothing_data() { addBackendRows(); }
    void concurrentWritersLoseNothing()
    {
        QFETCH(QString, kind);
        Journals journals(kind);
        const journal::Address address = journals.fresh();
        { Journal create(address); } // first use is raced for separately below
        constexpr int kThreads = 8, kProcesses = 2, kEach = 15;

        std::vector<std::unique_ptr<QProcess>> children;
        for (int p = 0; p < kProcesses; ++p)
            children.emplace_back(startChild({"write", Journals::addressText(address),
                                              QString::number(kThreads + p), QString::number(kEach)}));
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                try {
                    writeRecords(address, t, kEach);
                } catch (const std::exception &e) {
                    qWarning("writer %d: %s", t, e.what());
                    ++failures;
                }
            });
        for (auto &t : threads)
            t.join();
        for (auto &c : children) {
            QVERIFY(c->waitForFinished(120000));
            QVERIFY2(c->exitCode() == 0, c->readAllStandardError().constData());
        }
        QCOMPARE(failures.load(), 0);

        Journal j(address);
        const std::vector<Entry> all = j.history({});
        QCOMPARE(all.size(), std::size_t((kThreads + kProcesses) * kEach));
        std::set<std::pair<int, int>> seen;
        for (const Entry &e : all) {
            const int writer = *e.serial - 10000;
            const QStringList detail = e.detail.split(QLatin1Char(' '));
            QCOMPARE(detail.value(1).toInt(), writer);
            const int index = detail.value(3).toInt();
            QVERIFY(seen.insert({writer, index}).second);
            QCOMPARE(e.result, Result::Written);
            QCOMPARE(e.requested, contentOf(writer, index));
            QCOMPARE(e.before, contentOf(writer, index - 1));
            QCOMPARE(e.after, e.requested);
            QCOMPARE(e.fileName, entryOf(writer, index).fileName);
            QCOMPARE(e.location, QStringLiteral("1-%1").arg(writer));
        }
    }

    // Many first uses at once: the tables are made once, with one version row.
    void firstUseRacedAndVersioned_data() { addBackendRows(); }
    void firstUseRacedAndVersioned()
    {
        QFETCH(QString, kind);
        Journals journals(kind);
        const journal::Address address = journals.fresh();
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                try {
                    writeRecords(address, t, 1);
                } catch (const std::exception &e) {
                    qWarning("%s", e.what());
                    ++failures;
                }
            });
        for (auto &t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);

        const QString connection = QStringLiteral("raw");
        {
            Journal j(address);
            QCOMPARE(j.history({}).size(), std::size_t(6));
        }
        // a journal a newer program made is left alone, with a clear reason
        const auto raw = [&](const QString &sql) {
            if (kind == QLatin1String("sqlite")) {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
                db.setDatabaseName(address.path);
                QVERIFY(db.open());
                QSqlQuery q(db);
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
                if (q.next())
                    QCOMPARE(q.value(0).toInt(), 1);
                q.finish();
                db.close();
            } else {
                QVERIFY(journaltest::onServer(address.database, sql));
            }
        };
        raw(QStringLiteral("SELECT COUNT(*) FROM qz5801_journal_schema"));
        QSqlDatabase::removeDatabase(connection);
        raw(QStringLiteral("UPDATE qz5801_journal_schema SET version = %1").arg(Journal::kSchemaVersion + 1));
        QSqlDatabase::removeDatabase(connection);
        try {
            Journal j(address);
            QFAIL("a journal of a newer version was opened");
        } catch (const JournalError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("version %1, newer than this program's %2")
                                                                   .arg(Journal::kSchemaVersion + 1)
                                                                   .arg(Journal::kSchemaVersion)),
                     e.what());
        }
    }

    // A process killed after its before-record leaves a record that says it did not finish.
    void killedWriterLeavesUnfinishedRecord_data() { addBackendRows(); }
    void killedWriterLeavesUnfinishedRecord()
    {
#ifndef Q_OS_UNIX
        QSKIP("kills with SIGKILL");
#else
        QFETCH(QString, kind);
        Journals journals(kind);
        const journal::Address address = journals.fresh();
        std::unique_ptr<QProcess> child(startChild({"begin", Journals::addressText(address)}));
        QVERIFY(child->waitForReadyRead(30000));
        const qint64 id = child->readLine().trimmed().toLongLong();
        QVERIFY(id > 0);
        ::kill(pid_t(child->processId()), SIGKILL);
        QVERIFY(child->waitForFinished(10000));

        Journal j(address);
        const std::optional<Entry> r = j.record(id);
        QVERIFY(r);
        QCOMPARE(r->result, Result::Begun);
        QCOMPARE(journal::resultName(r->result), QStringLiteral("not finished"));
        QVERIFY(!r->finished.isValid());
        QCOMPARE(r->before, entryOf(99, 1).before);
        QVERIFY(!j.latestWritten(10099));
        // and the journal goes on
        Entry next = entryOf(1, 1);
        j.complete(j.begin(next), Result::Written, {}, {});
        QCOMPARE(j.history({}).size(), std::size_t(2));
#endif
    }

    // Addresses that cannot be a journal are refused before anything is tried.
    void malformedAddressesRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "" << "empty";
        QTest::newRow("other scheme") << "mysql://u@h/db" << "is not a journal address";
        QTest::newRow("no database") << "postgresql://u@host:5432" << "names no database";
        QTest::newRow("database path") << "postgresql://u@host/a/b" << "names no database";
        QTest::newRow("no host") << "postgresql://u@:5432/db" << "names no host";
        QTest::newRow("port 0") << "postgresql://u@host:0/db" << "port";
        QTest::newRow("port too big") << "postgresql://u@host:70000/db" << "not a valid URL";
        QTest::newRow("unknown option") << "postgresql://u@host/db?host=evil" << "is not understood";
        QTest::newRow("bad sslmode") << "postgresql://u@host/db?sslmode=maybe" << "is not understood";
        QTest::newRow("fragment") << "postgresql://u@host/db#x" << "fragment";
        QTest::newRow("too long") << QString(5000, QLatin1Char('a')) << "longer than";
    }
    void malformedAddressesRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, reason);
        QString problem;
        QVERIFY(!journal::parseAddress(text, &problem));
        QVERIFY2(problem.contains(reason), qPrintable(problem));
    }

    void addressesUnderstood()
    {
        const std::optional<journal::Address> a =
            journal::parseAddress(QStringLiteral("postgresql://op%40plant:s%3Acret@db.example:6543/qz?sslmode=require"),
                                  nullptr);
        QVERIFY(a);
        QCOMPARE(a->kind, journal::Address::Postgres);
        QCOMPARE(a->user, QStringLiteral("op@plant"));
        QCOMPARE(a->password, QStringLiteral("s:cret"));
        QCOMPARE(a->host, QStringLiteral("db.example"));
        QCOMPARE(a->port, 6543);
        QCOMPARE(a->database, QStringLiteral("qz"));
        QCOMPARE(a->sslMode, QStringLiteral("require"));
        QVERIFY(!a->shown().contains(QLatin1String("cret")));
        QCOMPARE(journal::parseAddress(QStringLiteral("postgres://h/db"), nullptr)->port, 5432);
        const std::optional<journal::Address> file = journal::parseAddress(QStringLiteral("rel/j.sqlite"), nullptr);
        QCOMPARE(file->kind, journal::Address::Sqlite);
        QCOMPARE(file->path, QDir::current().filePath(QStringLiteral("rel/j.sqlite")));
    }

    // --journal, then QZ5801_JOURNAL, then $XDG_DATA_HOME/qz5801/journal.sqlite (made on first use).
    void addressChosenAndDefaultFolderMade()
    {
        QTemporaryDir home;
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
        qunsetenv(journal::kJournalVariable);
        const QString expected = home.filePath(QStringLiteral("qz5801/journal.sqlite"));
        QCOMPARE(journal::chooseAddress(QString(), nullptr)->path, expected);
        {
            Journal j(*journal::chooseAddress(QString(), nullptr));
            Entry e = entryOf(1, 1);
            j.begin(e);
        }
        QVERIFY(QFileInfo(expected).isFile());

        qputenv(journal::kJournalVariable, "postgresql://u@h/plant");
        QCOMPARE(journal::chooseAddress(QString(), nullptr)->database, QStringLiteral("plant"));
        QCOMPARE(journal::chooseAddress(QStringLiteral("/x/j.sqlite"), nullptr)->path, QStringLiteral("/x/j.sqlite"));
        qputenv(journal::kJournalVariable, "ftp://x");
        QString problem;
        QVERIFY(!journal::chooseAddress(QString(), &problem));
        QVERIFY2(problem.startsWith(QLatin1String("QZ5801_JOURNAL: ")), qPrintable(problem));
        qunsetenv(journal::kJournalVariable);
        qunsetenv("XDG_DATA_HOME");
    }

    // Nobody listening, a database that is not there, an SQLite file in a
    // missing folder or that is a folder: a clear error at opening.
    void unreachableJournalsRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reason");
        // port 1: nothing listens there on a test machine
        QTest::newRow("server down") << QStringLiteral("postgresql://nobody@127.0.0.1:1/db")
                                     << "Connection refused";
        QTest::newRow("no such folder") << "/nonexistent-folder/j.sqlite"
                                        << "Cannot use the journal /nonexistent-folder/j.sqlite: it cannot be opened";
        QTest::newRow("a folder") << "/tmp" << "not a regular file";
        const QString url = journaltest::postgresUrl();
        if (!url.isEmpty()) {
            journal::Address a = *journal::parseAddress(url, nullptr);
            a.database = QStringLiteral("qz5801_no_such_database");
            QTest::newRow("no such database") << a.shown() << "qz5801_no_such_database";
        }
    }
    void unreachableJournalsRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, reason);
        try {
            Journal j(*journal::parseAddress(address, nullptr));
            QFAIL("opened");
        } catch (const JournalError &e) {
            const QString text = QString::fromUtf8(e.what());
            QVERIFY2(text.startsWith(QLatin1String("Cannot use the journal ")) && text.contains(reason), e.what());
            QVERIFY2(!text.contains(QLatin1Char('\n')), e.what());
        }
    }

    // The server ends the connection between opening and writing: the record
    // is refused with a reason, and the next opening works again.
    void lostServerConnectionRefused()
    {
        if (journaltest::postgresUrl().isEmpty())
            QSKIP("no PostgreSQL server (QZ5801_TEST_PG_URL)");
        Journals journals(QStringLiteral("postgresql"));
        const journal::Address address = journals.fresh();
        Journal j(address);
        QVERIFY(journaltest::onServer(QString(), QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                                                "pg_stat_activity WHERE datname = '%1'")
                                                     .arg(address.database)));
        Entry e = entryOf(1, 1);
        try {
            j.begin(e);
            QFAIL("written over a lost connection");
        } catch (const JournalError &error) {
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(QLatin1String("Cannot use the journal ")),
                     error.what());
        }
        Journal again(address);
        QVERIFY(again.history({}).empty());
    }

#ifdef Q_OS_UNIX
    // A journal file this user may not write: refused, and the file as it was.
    void readOnlySqliteRefused()
    {
        Journals journals(QStringLiteral("sqlite"));
        const journal::Address address = journals.fresh();
        {
            Journal j(address);
            Entry e = entryOf(1, 1);
            j.begin(e);
        }
        const QByteArray folder = QFile::encodeName(journals.dir.path());
        const QByteArray file = QFile::encodeName(address.path);
        QCOMPARE(::chmod(file.constData(), 0444), 0);
        QCOMPARE(::chmod(folder.constData(), 0555), 0);
        const QByteArray hash = fileHash(address.path);
        // root passes every permission check; as another file-system user it meets them
        const bool root = geteuid() == 0;
        if (root)
            setfsuid(65534);
        QString error;
        try {
            Journal j(address);
            Entry e = entryOf(1, 2);
            j.begin(e);
        } catch (const JournalError &e) {
            error = QString::fromUtf8(e.what());
        }
        if (root)
            setfsuid(0);
        ::chmod(folder.constData(), 0755);
        ::chmod(file.constData(), 0644);
        QVERIFY2(error.startsWith(QLatin1String("Cannot ")) && error.contains(address.path), qPrintable(error));
        QCOMPARE(fileHash(address.path), hash);
        QCOMPARE(Journal(address).history({}).size(), std::size_t(1));
    }

    // The disk fills up while a record is written: a clear error, nothing half
    // written, and the journal works again once there is room.
    void fullDiskRefused()
    {
        Journals journals(QStringLiteral("sqlite"));
        const journal::Address address = journals.fresh();
        Journal j(address);
        Entry first = entryOf(1, 1);
        j.complete(j.begin(first), Result::Written, {}, {});
        QString error;
        {
            const FileSizeLimit full(0);
            Entry e = entryOf(1, 2);
            e.detail = QString(3000, QLatin1Char('x'));
            try {
                j.begin(e);
            } catch (const JournalError &e) {
                error = QString::fromUtf8(e.what());
            }
        }
        QVERIFY2(error.startsWith(QLatin1String("Cannot use the journal ")), qPrintable(error));
        QCOMPARE(j.history({}).size(), std::size_t(1));
        Entry again = entryOf(1, 3);
        j.complete(j.begin(again), Result::Written, {}, {});
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        check.setDatabaseName(address.path);
        QVERIFY(check.open());
        {
            QSqlQuery q(check);
            QVERIFY(q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next());
            QCOMPARE(q.value(0).toString(), QStringLiteral("ok"));
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM qz5801_journal")) && q.next());
            QCOMPARE(q.value(0).toInt(), 2);
        }
        check.close();
        check = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }
#endif

    // The text a record keeps its memory in: back byte for byte, and nothing from a spoiled text.
    void memoryTextRoundTrip()
    {
        MemoryContent c = contentOf(3, 4);
        const float offset = -7.5f;
        c.put(940, &offset, 4);
        QCOMPARE(MemoryContent::fromText(c.toText()), std::optional<MemoryContent>(c));
        QCOMPARE(c.describe().size(), 11);
        QVERIFY(c.describe().contains(QStringLiteral("zero offset -7.5 Pa")));
        QVERIFY(c.describe().contains(QStringLiteral("gravity 1003")));
    }
    void memoryTextSpoiled_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("no colon") << "894";
        QTest::newRow("odd hex") << "894:abc";
        QTest::newRow("upper or other") << "894:zz00";
        QTest::newRow("past 64 KiB") << "65534:0000";
        QTest::newRow("twice") << "894:00 894:00";
        QTest::newRow("too long") << ("67:" + QString(130, QLatin1Char('0')));
        QTest::newRow("negative") << "-1:00";
    }
    void memoryTextSpoiled()
    {
        QFETCH(QString, text);
        QVERIFY(!MemoryContent::fromText(text));
    }
};

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("QZ_JOURNAL_CHILD"))
        return childMain();
    QCoreApplication app(argc, argv);
    JournalTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_journal.moc"
