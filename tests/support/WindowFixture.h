// The set-up the window's tests share: a still main window in a settings
// folder of its own, the dialog hooks put back after each test, a clock the
// test moves, and a copy of the shipped languages.
#pragma once

#include "ShellTestSupport.h"

#include "Fix64usb.h"
#include "NumberText.h"

#include <QDateTime>

namespace shelltest {

class WindowFixture {
protected:
    std::unique_ptr<ConfigHome> home;
    std::unique_ptr<TMainF> window;
    DialogHooks previousHooks;
    QDateTime now;
    QTemporaryDir languageCopy;

    // The window before goes first, then its folder.
    TMainF &makeWindow()
    {
        window.reset();
        home = std::make_unique<ConfigHome>();
        window = stillWindow();
        return *window;
    }

    void tick(TMainF &w)
    {
        now = now.addMSecs(1000);
        w.Timer1Timer();
    }

    static MessageAnswer agree(const MessageRequest &r)
    {
        return r.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }

    void hookDialogs(const DialogHooks &hooks) { previousHooks = setDialogHooks(hooks); }

    // A copy, so the missing-text logs the lookup writes stay out of the build.
    void copyLanguages(const QString &shippedFolder)
    {
        const QDir shipped(shippedFolder);
        for (const QString &name : shipped.entryList(QDir::Files))
            QVERIFY(QFile::copy(shipped.filePath(name), languageCopy.filePath(name)));
    }

    void useLanguage(int index)
    {
        loadLanguageCatalogueFrom(languageCopy.path() + QDir::separator());
        currentLanguage = index;
        loadMessageTable();
    }

    // No link left over from the test before.
    void startWindowTest()
    {
        delete theLink;
        theLink = nullptr;
        setDecimalSeparatorForTesting(u'.');
        now = QDateTime(QDate(2026, 12, 10), QTime(9, 0, 0));
    }

    void endWindowTest()
    {
        window.reset();
        home.reset();
        delete theLink;
        theLink = nullptr;
        setDialogHooks(previousHooks);
        setPauseFunction({});
        setDecimalSeparatorForTesting(QChar());
        currentLanguage = 0;
    }
};

} // namespace shelltest
