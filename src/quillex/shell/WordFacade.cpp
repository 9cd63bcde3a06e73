/*
 * Answers as if Word were absent: insert returns an already finished future holding a failure, the
 * hand-off calls do nothing, and only clearHandoff touches the disk.
 */
#include "shell/WordFacade.h"

#include "word/AddinState.h"

#include <QDir>
#include <QFile>

QFuture<Expected<QString, WordFacade::Failure>> WordFacade::insert(const Formula&)
{
    // The Word bridge's error texts are never translated.
    return QtFuture::makeReadyFuture(
        Expected<QString, Failure>(Failure{QStringLiteral("没有找到 Microsoft Word，无法直接插入")}));
}

void WordFacade::publish(const Formula&)
{
}

bool WordFacade::promoteToPending()
{
    return false;
}

void WordFacade::returnToWord()
{
}

void WordFacade::clearHandoff()
{
    if (!WordBridge::AddinState::installed())
        return;
    const QDir inbox(WordBridge::ribbonInboxDirectory());
    // Removing a file that does not exist merely returns false, so no check is needed.
    for (const char* name : {"current.docx", "current.stamp", "pending.docx", "pending.token"})
        QFile::remove(inbox.filePath(QString::fromLatin1(name)));
}
