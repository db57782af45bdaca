// The translations shipped in language/: every key the tool asks for is in
// the master file and translated in every language.
#include "LangTestFiles.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace langtest;

namespace {

// The English texts the tool shows through the lookup.
const QStringList &toolKeys()
{
    // Built once, on the first call, and shared by every test. The master-file test compares it as
    // a set, so order does not matter, but its size must still equal the number of keys in the
    // master file and, for each non-English language, the loaded message count. Keys are the
    // English texts themselves, including their "%i", "%1"/"%2" and "singular|plural" parts.
    static const QStringList keys = {
        // window captions and mode lists
        "QZ5801 User Software", "Application", "Read configuration from disk", "Write configuration to disk",
        "Exit", "Settings", "Language selection", "Help", "About", "Units of length", "Pressure units",
        "Actual value", "Output", "Higher value", "Lower value", "Configuration", "Pressure",
        "Height of the liquid column", "Nominal range", "Specific gravity", "Zero correction",
        "Read configuration", "Write configuration", "Off", "Compression", "Extraction", "Correct value",
        "Error value",
        // About window
        "Version",
        "Distributed under the GNU GPL, version 3 or later, as Qt Charts requires. Own source code under the MIT "
        "licence.",
        "Own source code under the MIT licence.",
        "Built with",
        // messages
        "The device does not reply", "The device is not connected", "Error", "Message", "Info",
        "Error in values of pressure", "Error writing configuration", "Configuration successfully written",
        "Specific gravity out of range", "Error reading configuration", "Configuration successfully read",
        "The value is out of range", "Value is less than the lower value",
        "Value is greater than the higher value", "Not valid real number", "Invalid real number",
        "Cannot open file", "Set the zero pressure and press OK", "Would you like to fix this error?",
        "Zero error is", "Correction successfully implemented", "Error zero correction",
        "Serial number is %i", "Device not reply",
        // connection state, accessible names, the zero correction's buttons
        "Transmitter connected", "Transmitter not connected", "Transmitter not accessible",
        "Transmitter not answering", "Connection", "Output %i: on", "Output %i: off", "Output %i lower value",
        "Output %i higher value", "Output %i configuration", "Poll in progress", "Status", "Yes", "No",
        // compare
        "Compare file with transmitter", "File", "Setting", "Transmitter", "Different", "Close",
        // trend and recording
        "Trend", "Span", "1 minute", "10 minutes", "1 hour", "Everything", "Pause", "Record", "Stop",
        "Save image", "Minimum", "Maximum", "Mean", "Not recording", "Recording", "Recorded",
        "%i line|%i lines", "Recording stopped, file cannot be written", "All files",
        "The trend cannot be opened", "Resume", "Switch on Actual value to see the trend",
        "dashed", "dash-dot", "Live", "Export", "Span shown", "File cannot be written",
        "Cursor", "no value", "Legend", "Output states",
        // the trend's Y range
        "Y axis", "Automatic", "Y axis automatic", "From", "To", "Y axis from", "Y axis to",
        "From must be less than To",
        // the write journal
        "Not journaled",
        // publishing to MQTT
        "Publish to MQTT", "MQTT: connected", "MQTT: not connected", "Broker", "Topic prefix", "User", "Password",
        "Cancel", "The broker address is not valid", "Leave the password out of the broker address",
        "The topic prefix is not valid", "CA certificate", "The CA certificate cannot be read",
        "Events not published: %i",
        "Publishing starts when Device Info has read the serial number",
        // verification run and its certificate
        "Verification",
        "Verification certificate",
        "Certificate number",
        "Page %1 of %2",
        "End of certificate",
        "Model",
        "Serial number",
        "Tag",
        "Customer and place",
        "Customer",
        "Station",
        "Started",
        "Finished",
        "Procedure",
        "Test points (% of the nominal range)",
        "Readings averaged per point",
        "Tolerance",
        "of the nominal range",
        "Unit",
        "Reference standard",
        "Name",
        "Due date",
        "The reference standard is past its due date: the run was still allowed.",
        "Expanded uncertainty (k = 2)",
        "not stated",
        "Ambient conditions",
        "Temperature",
        "Humidity",
        "Results as found",
        "Results as left",
        "Point",
        "Nominal",
        "Reference",
        "Reading",
        "Result",
        "Pass",
        "Fail",
        "conclusive",
        "inconclusive",
        "Adjustment",
        "zero offset",
        "No adjustment",
        "Switch points",
        "Mode",
        "Direction",
        "Rising",
        "Falling",
        "Switching value",
        "Deviation",
        "Error against test point",
        "as found",
        "as left",
        "Tolerance band",
        "Conformity statement",
        "The run did not finish",
        "No conformity is stated.",
        "The transmitter conforms to the tolerance at every test point.",
        "The transmitter does not conform to the tolerance.",
        "Some results are inconclusive: the uncertainty reaches across the tolerance limit.",
        "Decision rule: a point passes when |error| ≤ tolerance. With an expanded uncertainty U, a pass is conclusive when |error| + U ≤ tolerance and a fail when |error| − U > tolerance, otherwise the result is inconclusive.",
        "Performed by",
        "Operator",
        "Signature",
        "The signature confirms that the person named performed the verification as recorded here.",
        "SHA-256 of the run's data as stored in the journal",
        "Plan",
        "Run",
        "Load plan",
        "Save plan",
        "Start",
        "Points as left",
        "Finish",
        "Press when the output switches",
        "Results",
        "Tolerance (0.5% of the range, or a value in the unit)",
        "Expanded uncertainty (k = 2), in the unit",
        "Standard's serial number",
        "Standard's certificate number",
        "Due date (YYYY-MM-DD)",
        "Reference reading",
        "The serial number is not known yet: read it with Device Info, then start again.",
        "Taking readings",
        "Apply the pressure, enter the reference reading and press Enter (Enter alone takes the nominal value).",
        "%i point fails|%i points fail",
        "Adjust with the zero correction and take the points as left, take switch points, or finish.",
        "Ramp the pressure slowly and press 1, 2 or 3 when that output switches.",
        "Save certificate",
        "The run is journaled.",
        "Certificate saved",
        "Enter the plan and press Start.",
        "No reading",
        "A reading is not a number",
        "The reference is not a number",
        "The tolerance is not a positive number",
        "The uncertainty is not a number from 0",
        "The due date is not a date (YYYY-MM-DD)",
        "The transmitter stopped answering",
        "The operator stopped the run",
        "The reference reading is not a number",
        "A plan has 2 to 50 test points",
        "A test point lies outside -100 to 200 % of the range",
        "Readings per point are 1 to 100",
        "The file is not a verification plan",
        "Output %i has no switching mode",
        "The plan's values are in another unit",
        "The window's configuration is not the transmitter's: read or write the configuration, then start again.",
        // a stale value, the compare's last column, a Y range too large
        "Last value since", "Difference", "Value too large",
        // the trend's span after zooming, a span past the history
        "Custom", "No values in this span"};
    // The reference stays valid after return because the list is a function-local static.
    return keys;
}

// Decodes the master file as UTF-16 little-endian, low byte first, so the bytes 'E', 0 give 'E'.
// It then cuts the text into keys at each line terminator.
QStringList masterKeys(const QByteArray &master)
{
    // Key, ";", tab, CR, LF per line.
    QString text;
    // Starts at index 2 to skip the two-byte mark that the caller checks with startsWith(bom()).
    // The i + 1 < size bound drops an odd trailing byte instead of reading past the end.
    for (qsizetype i = 2; i + 1 < master.size(); i += 2)
        text += QChar(char16_t(uchar(master[i]) | (uchar(master[i + 1]) << 8)));
    // Each line is stored as the key followed by ";\t\r\n", so "Exit;\t\r\nHelp;\t\r\n" splits
    // into "Exit", "Help" and one empty string.
    QStringList keys = text.split(QStringLiteral(";\t\r\n"));
    // Removes only the empty piece left after the final terminator. An empty line elsewhere stays
    // in the list and so fails the size comparison.
    if (!keys.isEmpty() && keys.last().isEmpty())
        keys.removeLast();
    return keys;
}

} // namespace

// Checks the files under language/ as shipped. It copies them into one folder and loads them
// through the same catalogue and lookup functions the tool uses.
class TestLangShipped : public QObject
{
    Q_OBJECT

private:
    // Holds the copied language files for every test function. It is filled once in initTestCase
    // and read through path() and file().
    LanguageFolder folder;

private slots:
    void initTestCase()
    {
        // If the folder cannot be used, the whole test case stops here, before any copying.
        QVERIFY(folder.dir.isValid());
        const QDir source(QStringLiteral(QZ_LANGUAGE_SOURCE_DIR));
        // Only files whose names begin with "messages" are copied. That is enough for the
        // catalogue and all the tables loaded below.
        const QStringList files = source.entryList({QStringLiteral("messages*")}, QDir::Files);
        // The catalogue cannot be loaded without this file, so its absence is reported here rather
        // than as a wrong language count later.
        QVERIFY(files.contains(QStringLiteral("messages.ini")));
        // QFile::copy refuses to overwrite, so a file already present under that name fails the
        // copy.
        for (const QString &name : files)
            QVERIFY(QFile::copy(source.filePath(name), folder.file(name)));
    }

    // Runs before each test function and clears the language globals. This is why each test loads
    // the catalogue again itself.
    void init() { resetLanguageState(); }

    void catalogue()
    {
        loadLanguageCatalogueFrom(folder.path());
        // The indices 0, 1 and 2 fixed here are the ones the data rows of the later tests use for
        // English, Czech and German.
        QCOMPARE(languageCount, 3);
        QCOMPARE(languageNames[0], QStringLiteral("English"));
        QCOMPARE(languageNames[1], QStringLiteral("Čeština"));
        QCOMPARE(languageNames[2], QStringLiteral("Deutsch"));
        // Only the low byte of the charset entry is compared.
        QCOMPARE(languageCharsets[1] & 0xFF, 238);
        QCOMPARE(languageShorts[2], QStringLiteral("DE"));
        // Each catalogue entry must point at a file that was actually copied; the failure message
        // is the missing path.
        for (int i = 0; i < languageCount; ++i)
            QVERIFY2(QFile::exists(languageFiles[i]), qPrintable(languageFiles[i]));
    }

    void masterListsEveryKeyOnce()
    {
        // The English texts are the keys, so this file is the master that every translation is
        // matched against.
        const QByteArray master = readBytes(folder.file(QStringLiteral("messages_uk.txt")));
        QVERIFY(master.startsWith(bom()));
        const QStringList keys = masterKeys(master);
        // Comparing the sizes and then the sets together shows the file has no duplicates. A file
        // that listed "Exit" twice and lacked "Help" would pass the size check but fail the set
        // check.
        QCOMPARE(keys.size(), toolKeys().size());
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()), QSet<QString>(toolKeys().begin(), toolKeys().end()));
        // A key containing CR, LF or edge spaces would not survive the line format or its
        // trimming.
        for (const QString &key : keys)
            QVERIFY2(!key.contains(u'\n') && !key.contains(u'\r') && key.trimmed() == key, qPrintable(key));
        // the lookup lower-cases its keys: two that differ only in case share one text
        QSet<QString> lowered;
        // For example, "Output" and "output" would both be inserted as "output", so the second one
        // fails.
        for (const QString &key : keys) {
            QVERIFY2(!lowered.contains(key.toLower()), qPrintable(key));
            lowered.insert(key.toLower());
        }
    }

    void everyLanguageComplete_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("English") << 0;
        QTest::newRow("Czech") << 1;
        QTest::newRow("German") << 2;
    }

    void everyLanguageComplete()
    {
        // The language index comes from the data row, and each row runs with fresh globals from
        // init().
        QFETCH(int, language);
        loadLanguageCatalogueFrom(folder.path());
        // The table is loaded for whichever language is current, so this must be set before
        // loadMessageTable.
        currentLanguage = language;
        QVERIFY(loadMessageTable());

        const QString log = languageFiles[language] + QStringLiteral(".todo");
        QVERIFY2(!QFile::exists(log) || readBytes(log) == bom(), qPrintable(QString::fromUtf8(readBytes(log).toHex())));
        // The message count is checked only for translations, since index 0 is English.
        if (language != 0)
            QCOMPARE(messageCount, toolKeys().size());

        for (const QString &key : toolKeys()) {
            // A key missing from a translation shows up here as an empty or failing lookup, named
            // by its key.
            const QString text = translate(key);
            QVERIFY2(!text.isEmpty(), qPrintable(key));
            // A tab or CR inside a text would clash with the ";\t\r\n" line format of the files.
            QVERIFY2(!text.contains(u'\t') && !text.contains(u'\r'), qPrintable(key));
            QVERIFY2(text == text.trimmed(), qPrintable(key));
        }
        // The log is checked again after every key has been looked up, so anything written to it
        // during the lookups fails the test.
        QVERIFY(!QFile::exists(log) || readBytes(log) == bom());

        // The pattern "%[^%]" counts a percent sign followed by anything other than a percent
        // sign. The count of 1 means the translated text has exactly one conversion, and the line
        // above requires that it is "%i".
        static const QRegularExpression conversion(QStringLiteral("%[^%]"));
        const QString serial = translate(QStringLiteral("Serial number is %i"));
        QCOMPARE(serial.count(QStringLiteral("%i")), 1);
        QCOMPARE(int(serial.count(conversion)), 1);
        // Confirms that the value is substituted in the translated text and not only in the
        // English one, e.g. "...4711".
        QVERIFY(translateFormat(QStringLiteral("Serial number is %i"), 4711).contains(QStringLiteral("4711")));
        // Catches a translation that left the English text unchanged.
        if (language != 0)
            QVERIFY(translate(QStringLiteral("Output")) != QStringLiteral("Output"));
    }

    void pluralsInEveryLanguage_data()
    {
        QTest::addColumn<int>("language");
        // Each row's four expected texts belong to n = 1, 2, 5 and 0, in the order the test loops
        // over them.
        QTest::addColumn<QStringList>("lines"); // 1, 2, 5, 0 lines
        QTest::newRow("English") << 0 << QStringList{"1 line", "2 lines", "5 lines", "0 lines"};
        // Czech needs three forms, so 2 and 5 differ. Zero takes the same form as 5 in Czech and
        // the plural form in English and German.
        QTest::newRow("Czech") << 1 << QStringList{"1 řádek", "2 řádky", "5 řádků", "0 řádků"};
        QTest::newRow("German") << 2 << QStringList{"1 Zeile", "2 Zeilen", "5 Zeilen", "0 Zeilen"};
    }
    void pluralsInEveryLanguage()
    {
        QFETCH(int, language);
        QFETCH(QStringList, lines);
        loadLanguageCatalogueFrom(folder.path());
        currentLanguage = language;
        QVERIFY(loadMessageTable());
        QStringList shown;
        // The key holds the singular and plural forms separated by "|", and translatePlural picks
        // the right form for n and puts n in place of "%i".
        for (int n : {1, 2, 5, 0})
            shown << translatePlural(QStringLiteral("%i line|%i lines"), n);
        QCOMPARE(shown, lines);
    }
};

// Creates a core application without a GUI, which is enough for file and text checks.
QTEST_GUILESS_MAIN(TestLangShipped)
#include "tst_lang_shipped.moc"
