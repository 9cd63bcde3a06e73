// The application delegate's handling of links and files, and of the Word tab's requests.

#include "shell/AppDelegate.h"

#include "core/Log.h"
#include "formats/RoundTrip.h"
#include "l10n/L10n.h"
#include "shell/LaunchSwitches.h"
#include "shell/WordTabRequests.h"

#include <QDir>

void AppDelegate::openURLs(const QList<QUrl>& urls)
{
    QStringList texts;
    for (const QUrl& url : urls)
        texts << url.toString(QUrl::FullyEncoded);
    WordBridge::log(QStringLiteral("收到 URL：") + texts.join(QStringLiteral(" | ")));

    if (!m_model || !m_mainWindow) {
        m_pendingURLs.append(urls);
        return;
    }
    for (const QUrl& url : urls) {
        if (const auto roundTrip = RoundTrip::parse(url)) {
            showMainWindow();
            m_model->applyRoundTrip(*roundTrip);
        } else if (url.host() == QLatin1String("word")) {
            handleWordRibbonURL(url);
        } else if (url.isLocalFile()) {
            m_model->loadFile(url);
        } else if (url.scheme().compare(RoundTrip::scheme, Qt::CaseInsensitive) == 0 && url.host() == RoundTrip::host) {
            // An edit link that carries no usable formula: Word cut it short, most likely.
            showMainWindow();
            m_model->setErrorMessage(L(QStringLiteral("这个链接里没有可用的公式，可能被 Word 截断了")));
        }
    }
}

bool AppDelegate::openFiles(const QStringList& paths)
{
    const QString directory = QDir::currentPath();
    for (const QString& path : paths) {
        if (path.startsWith(QLatin1Char('-')))
            continue; // switches can arrive here
        const QUrl url = LaunchSwitches::fileURL(path, directory);
        if (!m_model) {
            // Too early: kept and opened once start-up has finished, like a link.
            m_pendingURLs.append(url);
            return true;
        }
        m_model->loadFile(url);
        return true;
    }
    return true;
}

void AppDelegate::handleWordRibbonURL(const QUrl& url)
{
    m_wordTab->handleWordRibbonURL(url);
}
