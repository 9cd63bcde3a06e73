/*
 * Prints the answers to status switches in a process that ends without entering an event loop. The
 * order is fixed: the application object first, then the language, then one pass over the
 * switches, because menu titles printed in that pass are translated. Two of the switches end the
 * pass early.
 */
#include "shell/InspectionLaunch.h"

#include "core/UserDefaults.h"
#include "formats/NumberingFormat.h"
#include "l10n/L10n.h"
#include "stores/L10nSettings.h"
#include "shell/AppDelegate.h"
#include "shell/LaunchSelfTests.h"
#include "shell/Menus.h"

#include <QApplication>
#include <QMenuBar>

#include <algorithm>
#include <memory>

namespace InspectionLaunch {

int run(const QList<LaunchSwitch>& switches, int& argc, char** argv)
{
    using Kind = LaunchSwitch::Kind;
    // A QMenuBar is a widget and cannot be built without a QApplication; the other lines need only
    // the core object, which asks for no display.
    const bool needsWidgets = std::any_of(switches.begin(), switches.end(),
                                          [](const LaunchSwitch& sw) { return sw.kind == Kind::dumpMenu; });
    std::unique_ptr<QCoreApplication> app;
    if (needsWidgets)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quillex"));
    QCoreApplication::setApplicationName(QStringLiteral("Quillex"));

    // The language in force, without the setting object: that one would write.
    AppLanguage language = L10nSettings::storedSelection(UserDefaults::standard());
    // Scanned before anything is printed, so --language counts wherever it stands; the last known
    // code wins, and an unknown one leaves the choice as it was.
    for (const LaunchSwitch& sw : switches)
        if (sw.kind == Kind::language)
            language = AppLanguages::fromCode(sw.value).value_or(language);
    L10nStore::shared().set(L10nSettings::resolve(language));

    for (const LaunchSwitch& sw : switches) {
        switch (sw.kind) {
        case Kind::texoStatus:
            AppDelegate::printLine(LaunchSelfTests::texoStatusLine());
            return 0; // as in a full launch, nothing after it runs
        case Kind::numberingSelftest:
            AppDelegate::printLine(NumberingFormat::selfTest());
            return 0;
        case Kind::wordRibbonStatus:
            AppDelegate::printLine(LaunchSelfTests::wordRibbonStatusLine());
            break;
        case Kind::dumpMenu: {
            // The menus are built against a delegate that never starts: they are only read.
            AppDelegate idle;
            // Declared after the delegate, so it is destroyed before the delegate it was built
            // against.
            const std::unique_ptr<QMenuBar> bar = Menus::mainMenu(idle);
            for (const QString& line : LaunchSelfTests::menuLines(bar.get()))
                AppDelegate::printLine(line);
            break;
        }
        default:
            break;
        }
    }
    return 0;
}

} // namespace InspectionLaunch
