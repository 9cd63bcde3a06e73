#include "word/WordHandoff.h"

#include "core/Log.h"
#include "core/RegularFile.h"
#include "core/SafeFile.h"
#include "word/AddinState.h"
#include "word/WordHost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QUuid>

#include <optional>

namespace {

// numbering.state is a few short lines; more than this is not the add-in's file.
constexpr qint64 stateLimit = 64 * 1024;
// Far above any insert package of one formula.
constexpr qint64 packageLimit = 64 * 1024 * 1024;

QString pathOf(QLatin1StringView name)
{
    return WordHandoff::folder() + QLatin1Char('/') + name;
}

bool installed()
{
    return WordBridge::AddinState::installed();
}

// The error's description, or nothing when the file was written and moved into place.
std::optional<QString> writeAtomically(const QString& path, const QByteArray& bytes)
{
    if (const auto written = SafeFile::write(path, bytes); !written)
        return path + QStringLiteral(": ") + written.error;
    return std::nullopt;
}

} // namespace

WordHandoff::WordHandoff(const WordHost& host)
    : m_host(host)
{
}

QString WordHandoff::folder()
{
    return WordBridge::ribbonInboxDirectory();
}

bool WordHandoff::canPublish() const
{
    return installed() && m_host.isRunning();
}

bool WordHandoff::publish(const Stamp& stamp, const QByteArray& docx) const
{
    if (!canPublish())
        return false;
    if (!QDir().mkpath(folder()))
        return false;
    if (writeAtomically(pathOf(HandoffFiles::currentDocx), docx))
        return false;
    // The package alone is what the add-in inserts; a stale stamp only describes it worse.
    writeAtomically(pathOf(HandoffFiles::currentStamp),
                    HandoffFiles::stampText(stamp, QDateTime::currentSecsSinceEpoch()));
    return true;
}

void WordHandoff::clear() const
{
    if (!installed())
        return;
    withdrawCurrent();
    clearPending();
}

void WordHandoff::clearPending() const
{
    if (!installed())
        return;
    QFile::remove(pathOf(HandoffFiles::pendingDocx));
    QFile::remove(pathOf(HandoffFiles::pendingToken));
}

void WordHandoff::withdrawCurrent() const
{
    if (!installed())
        return;
    QFile::remove(pathOf(HandoffFiles::currentDocx));
    QFile::remove(pathOf(HandoffFiles::currentStamp));
}

bool WordHandoff::promoteToPending() const
{
    if (!installed())
        return false;
    // The folder is shared with Word: a link or a FIFO in place of the package is not ours.
    const QString current = pathOf(HandoffFiles::currentDocx);
    const auto package = RegularFile::load(current, packageLimit, RegularFile::Links::refuse);
    if (!package && package.error() == RegularFile::Refusal::missing)
        return false;
    // The old token goes first: the add-in must never pair it with the new package.
    QFile::remove(pathOf(HandoffFiles::pendingToken));
    QFile::remove(pathOf(HandoffFiles::pendingDocx));

    const QUuid token = QUuid::createUuid();
    std::optional<QString> failure;
    if (!package)
        failure = current + QStringLiteral("：") + RegularFile::reason(package.error());
    else
        failure = writeAtomically(pathOf(HandoffFiles::pendingDocx), *package);
    // The token only once the package it announces is complete.
    if (!failure)
        failure = writeAtomically(pathOf(HandoffFiles::pendingToken), HandoffFiles::tokenText(token));
    if (failure) {
        WordBridge::log(QStringLiteral("待回写文件复制失败：") + *failure);
        return false;
    }
    WordBridge::log(QStringLiteral("已提交回写令牌 ") + QString::fromUtf8(HandoffFiles::tokenText(token).left(8)));
    return true;
}

bool WordHandoff::publishNumbering(const NumberingFormat& left, const NumberingFormat& right, NumberSide side) const
{
    if (!installed() || !QDir().mkpath(folder()))
        return false;
    if (const auto failure = writeAtomically(pathOf(HandoffFiles::numberingSet),
                                             HandoffFiles::numberingSetText(QUuid::createUuid(), left, right, side))) {
        WordBridge::log(QStringLiteral("编号格式写入失败：") + *failure);
        return false;
    }
    WordBridge::log(QStringLiteral("已提交编号格式 L=") + HandoffFiles::oneLine(left).templateText()
                    + QStringLiteral(" R=") + HandoffFiles::oneLine(right).templateText());
    return true;
}

WordHandoff::NumberingInput WordHandoff::readNumberingState() const
{
    if (!installed())
        return {};
    // Read on the caller's thread, so it must never wait: a FIFO or a link here gives the defaults.
    const auto state = RegularFile::load(pathOf(HandoffFiles::numberingState), stateLimit, RegularFile::Links::refuse);
    if (!state) {
        if (state.error() != RegularFile::Refusal::missing)
            WordBridge::log(QStringLiteral("编号状态文件不读（") + RegularFile::reason(state.error())
                            + QStringLiteral("），用默认格式"));
        return {};
    }
    return HandoffFiles::numberingInput(WordBridge::readEntries(*state));
}
