// What the tests that run qz5801-cli share: the simulated transmitter it
// loads, its memory and request log as files in a fresh folder per test
// function, and small file helpers.
#pragma once

#include "qzsim.h"

#include <QtTest>

#include <memory>

namespace clifiles {

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

inline QByteArray configFile(const QList<QByteArray> &lines)
{
    QByteArray bytes = "*** QZ5800 CONFIG ***\r\n";
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";
    return bytes;
}

// setUpCase once, makeFiles before each test function.
class SimulatorFiles {
protected:
    std::unique_ptr<QTemporaryDir> dir;
    QString memoryPath;
    QString logPath;
    QByteArray factoryImage;

    // The process environment with the simulator and its files in place of the USB library.
    QProcessEnvironment simulatorEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_LIBRARY_PATH", QZ_SIMULATOR_DIR);
        env.insert("QZSIM_MEMORY", memoryPath);
        env.insert("QZSIM_LOG", logPath);
        return env;
    }

    void setUpCase()
    {
        qzsim_reset();
        factoryImage = QByteArray(reinterpret_cast<const char *>(qzsim_memory()), 65536);
    }

    void makeFiles()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        memoryPath = dir->filePath("memory.bin");
        logPath = dir->filePath("requests.log");
        writeBytes(memoryPath, factoryImage);
    }
};

} // namespace clifiles
