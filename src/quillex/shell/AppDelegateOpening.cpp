// The application delegate's handling of links and files, and of the Word tab's requests.

#include "shell/AppDelegate.h"

#include "core/Log.h"
#include "core/NativePath.h"
#include "formats/RoundTrip.h"
#include "l10n/L10n.h"
#include "model/PictureReader.h"
#include "model/WordFormulaImport.h"
#include "platform/SingleInstance.h"
#include "shell/LaunchSwitches.h"
#include "shell/WordTabRequests.h"


void AppDelegate::openURLs(const QList<QUrl>& received)
{
    // A link's start says what it is; the whole of it (a formula, a payload of megabytes)
    // stays out of the log.
    QStringList texts;
    QList<QUrl> urls;
    for (const QUrl& url : received) {
        texts << WordBridge::excerpt(url.toString(QUrl::FullyEncoded), 200);
        if (!SingleInstance::isTooLong(url))
            urls.append(url);
    }
    WordBridge::log(QStringLiteral("收到 URL：") + texts.join(QStringLiteral(" | ")));
    const bool tooLong = urls.size() < received.size();

    if (!m_model || !m_mainWindow) {
        m_pendingURLs.append(urls);
        if (tooLong)
            refuseTooLongLinks();
        return;
    }
    for (const QUrl& url : urls) {
        if (const auto roundTrip = RoundTrip::parse(url)) {
            showMainWindow();
            m_model->wordImport().applyRoundTrip(*roundTrip);
        } else if (url.host() == QLatin1String("word")) {
            handleWordRibbonURL(url);
        } else if (url.isLocalFile()) {
            m_model->pictureReader().loadFile(url);
        } else if (url.scheme().compare(RoundTrip::scheme, Qt::CaseInsensitive) == 0 && url.host() == RoundTrip::host) {
            // An edit link that carries no usable formula: Word cut it short, most likely.
            showMainWindow();
            m_model->setErrorMessage(L(QStringLiteral("这个链接里没有可用的公式，可能被 Word 截断了")));
        }
    }
    // After the others: a formula that did open must not clear the reason.
    if (tooLong)
        refuseTooLongLinks();
}

void AppDelegate::refuseTooLongLinks()
{
    if (!m_model || !m_mainWindow) {
        m_tooLongLinkWaiting = true;
        return;
    }
    showMainWindow();
    m_model->setErrorMessage(
        L(QStringLiteral("链接超过 ") + QString::number(SingleInstance::maxURLBytes / 1024) + QStringLiteral(" KB，没有打开")));
}

bool AppDelegate::openFiles(const QStringList& paths)
{
    const QString directory = NativePath::currentDirectory();
    for (const QString& path : paths) {
        if (path.startsWith(QLatin1Char('-')))
            continue; // switches can arrive here
        const QUrl url = LaunchSwitches::fileURL(path, directory);
        if (!m_model) {
            // Too early: kept and opened once start-up has finished, like a link.
            m_pendingURLs.append(url);
            return true;
        }
        m_model->pictureReader().loadFile(url);
        return true;
    }
    return true;
}

void AppDelegate::handleWordRibbonURL(const QUrl& url)
{
    m_wordTab->handleWordRibbonURL(url);
}
