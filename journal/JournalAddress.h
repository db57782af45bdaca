// Where the journal is kept: an SQLite file on the station, or a PostgreSQL
// database given as postgresql://user[:password]@host[:port]/database.
#pragma once

#include <QString>

#include <optional>

namespace journal {

struct Address {
    enum Kind { Sqlite, Postgres };
    Kind kind = Sqlite;
    QString path;     // SQLite
    QString user;     // PostgreSQL
    QString password; // empty: libpq's own means (PGPASSWORD, ~/.pgpass)
    QString host;
    int port = 5432;
    QString database;
    QString sslMode; // empty: libpq's default

    // For messages and history: never the password.
    QString shown() const;
};

// The environment variable that names a journal when no --journal is given.
inline constexpr const char *kJournalVariable = "QZ5801_JOURNAL";

// $XDG_DATA_HOME/qz5801/journal.sqlite; on Windows in the user's local
// application data (QZ_JOURNAL_DEFAULT_SHOWN, JournalPlaces.h).
QString defaultJournalPath();

// A postgresql:// (or postgres://) URL, or the path of an SQLite file. On a
// malformed text, nothing and the reason in `problem`.
std::optional<Address> parseAddress(const QString &text, QString *problem);

// `given` when not empty, else QZ5801_JOURNAL when set, else the default file.
std::optional<Address> chooseAddress(const QString &given, QString *problem);

} // namespace journal
