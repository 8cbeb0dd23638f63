#pragma once

#include "csqldialect.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

class QSqlError;

// The book: one database connection per process, opened from a URL — a file path
// (SQLite) or postgresql://user[:password]@host[:port]/db[?schema=NAME].
//
// SetUrl() only remembers where the book is; the connection is opened (and the five
// tables created when missing) by the first operation that needs it, so a missing or
// broken book is reported by that operation as a CDBException, never at start-up.
class CDatabase {
public:
    static const QString DefaultConnection;

    // Where the book is; closes any open connection of that name.
    static void SetUrl(const QString& strUrl, const QString& strConnection = DefaultConnection);
    static QString Url(const QString& strConnection = DefaultConnection);

    // Opens now (throws CDBException with a clear message on failure).
    static void Open(const QString& strConnection = DefaultConnection);
    static void Close(const QString& strConnection = DefaultConnection);
    static bool IsOpen(const QString& strConnection = DefaultConnection);
    // A number that changes whenever the connection is opened or closed: what was read and
    // kept beside it (a cache) is stale once the number differs from when it was read.
    static quint64 Generation(const QString& strConnection = DefaultConnection);

    // CTransaction guards open on the connection: counted here, beside the connection, so
    // a step knows whether it runs inside one. AddTransactionDepth returns the new depth.
    static bool InTransaction(const QString& strConnection = DefaultConnection);
    static int AddTransactionDepth(int nStep, const QString& strConnection = DefaultConnection);

    // The open connection, opening it first when needed. Throws CDBException.
    static QSqlDatabase Connection(const QString& strConnection = DefaultConnection);
    static const CSqlDialect& Dialect(const QString& strConnection = DefaultConnection);

    // Prepares and runs one statement with its values bound; throws CDBException on error.
    static QSqlQuery Exec(const QString& strSql, const QVariantList& values = {},
                          const QString& strConnection = DefaultConnection);

    // Binds values to a statement already prepared and runs it: a statement run many times
    // in a row is prepared once. Throws CDBException.
    static void ExecPrepared(QSqlQuery& query, const QVariantList& values);

    // The default SQLite book in the user's application-data folder.
    static QString DefaultBookPath();

    // SQLite: false once the file at the book's path is no longer the file this connection
    // opened (deleted, moved away, replaced by another file, or another file's content copied
    // over it). True for PostgreSQL and for a book that is not open.
    static bool IsSameBookFile(const QString& strConnection = DefaultConnection);
    // Called before every write: throws CDBException (BookReplaced) when !IsSameBookFile().
    // It first moves what this connection's write-ahead log holds into the file it opened and
    // empties the log, so the log left at the path is never applied to the new file.
    static void CheckBookFile(const QString& strConnection = DefaultConnection);

    // After a write was committed (outside any transaction): SQLite moves the write-ahead log
    // into the book, so an idle book is one whole file.
    static void Written(const QString& strConnection = DefaultConnection);

    // PostgreSQL: the channel every write of the program notifies (once per transaction), and
    // the payload that names this book (its schema), so watchers of other books ignore it.
    static const QString ChangeChannel;
    static QString ChangePayload(const QString& strConnection = DefaultConnection);
    // Called by the outermost CTransaction as it begins: its first write notifies again.
    static void TransactionBegun(const QString& strConnection = DefaultConnection);

    // After a failed step: when the PostgreSQL connection itself is gone, closes it (the
    // next step outside a transaction opens a new one) and returns true.
    static bool DropIfLost(const QSqlError& error,
                           const QString& strConnection = DefaultConnection);

    // PostgreSQL: true after DropIfLost() closed the connection, until it is opened again.
    static bool IsLost(const QString& strConnection = DefaultConnection);

    // "" when the URL can name a book (a PostgreSQL URL with a host and a database, or a
    // file that is an SQLite book or can be created); otherwise why not, for the user.
    // Nothing is opened or written.
    static QString CheckUrl(const QString& strUrl);

    // True when the path names the file of a book this process has open, or its -wal or -shm
    // (the same file by device and inode, whatever the name). While a connection is open only
    // SQLite may open those files: on POSIX closing any other descriptor of one drops every lock
    // the process holds on it, and another copy then deletes the log under this one. So the
    // program never reads such a file as a statement nor writes an export over it.
    static bool IsOpenBookFile(const QString& strPath);
    // Why such a path is refused, for the user.
    static QString OpenBookFileText(const QString& strPath);

    // True when the URL names a PostgreSQL server rather than a file.
    static bool IsPostgresUrl(const QString& strUrl);

private:
    static void NotifyOthers(QSqlDatabase db, const QString& strConnection);

public:
    // Longest text a column holds, counted in characters.
    static constexpr int MaxTextLength = 255;
};
