#pragma once

#include "TestFiles.h"
#include "word/AddinState.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QUrl>

// Plays the Word template add-in against the program: it records itself as installed,
// leaves its request files in the exchange folder of the test's own HOME, sends its tab
// requests to a handler, and reads what the program wrote for it.
class AddinHarness
{
public:
    explicit AddinHarness(bool installed = true)
    {
        QDir(folder()).removeRecursively();
        WordBridge::AddinState::setInstalled(installed);
    }
    ~AddinHarness()
    {
        WordBridge::AddinState::setInstalled(false);
        QDir(folder()).removeRecursively();
    }

    static QString folder() { return WordBridge::ribbonInboxDirectory(); }
    static QString path(const QString& name) { return folder() + QLatin1Char('/') + name; }

    // What the add-in writes before it opens a request.
    static void write(const QString& name, const QByteArray& bytes) { TestFiles::write(path(name), bytes); }
    static void writeSelection(const QByteArray& xml) { write(QStringLiteral("word-selection.xml"), xml); }
    static void writeConvert(const QByteArray& xml) { write(QStringLiteral("convert.xml"), xml); }
    static void writeDoubleClick(const QByteArray& latex) { write(QStringLiteral("dblclick.tex"), latex); }
    static void writeNumberingState(const QByteArray& text) { write(QStringLiteral("numbering.state"), text); }

    static QUrl url(const QString& command) { return QUrl(QStringLiteral("quillex://word/") + command); }
    // Opens quillex://word/<command> with anything that handles tab requests.
    template <typename Handler>
    static void send(Handler& handler, const QString& command)
    {
        handler.handleWordRibbonURL(url(command));
    }

    // What the program wrote for the add-in.
    static bool exists(const QString& name) { return QFile::exists(path(name)); }
    static QByteArray read(const QString& name) { return TestFiles::read(path(name)); }
    static QByteArray currentDocx() { return read(QStringLiteral("current.docx")); }
    static QByteArray stampText() { return read(QStringLiteral("current.stamp")); }
    static QHash<QString, QString> stamp() { return WordBridge::readEntries(stampText()); }
    static QByteArray pendingDocx() { return read(QStringLiteral("pending.docx")); }
    static QByteArray pendingToken() { return read(QStringLiteral("pending.token")); }
    static QByteArray numberingSetText() { return read(QStringLiteral("numbering.set")); }
    static QHash<QString, QString> numberingSet() { return WordBridge::readEntries(numberingSetText()); }
    // The exchange folder's files, sorted.
    static QStringList files() { return QDir(folder()).entryList(QDir::Files, QDir::Name); }
};
