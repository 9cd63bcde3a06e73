#pragma once

#include "../platform/HotKeyTestDoubles.h"
#include "FakeDesktop.h"
#include "ModelFiles.h"
#include "ScratchStores.h"
#include "engines/TexoModelInstaller.h"
#include "engines/TexoModelLocation.h"
#include "model/AppModel.h"
#include "platform/GlobalHotKey.h"
#include "platform/HotKeyManager.h"
#include "settings/AboutPane.h"
#include "settings/AIServicePane.h"
#include "settings/EnginePane.h"
#include "settings/GeneralPane.h"
#include "settings/PPFormulaModelPane.h"
#include "settings/TexoModelPane.h"
#include "settings/WordPane.h"
#include "settings/SettingsView.h"
#include "stores/L10nSettings.h"
#include "views/SettingsSheetHost.h"
#include "word/DoubleClickWatcher.h"
#include "word/WordFacade.h"
#include "word/WordHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <memory>

// The desktop's opener for folders and links, replaced for the test: it records what it
// is asked to open.
class FakeOpener : public QObject
{
    Q_OBJECT

public:
    FakeOpener()
    {
        for (const char* scheme : {"file", "quillex"})
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~FakeOpener() override
    {
        for (const char* scheme : {"file", "quillex"})
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

// Word, played: installed and running as the test says.
class SwitchableWordHost : public WordHost
{
public:
    bool installed = false;
    bool running = false;
    bool isInstalled() const override { return installed; }
    bool isRunning() const override { return running; }
};

// One model with its settings in a temporary folder, the language setting over the same
// defaults (starting in Chinese), a played hot-key grab, Word with its double-click watcher
// and an installer of its own.
class SettingsFixture : public ::testing::Test, protected ScratchStores
{
protected:
    SettingsFixture()
    {
        defaults.setString(QStringLiteral("AppLanguage"), QStringLiteral("zh-Hans"));
        language = std::make_unique<L10nSettings>(defaults);
        auto hotKey = std::make_unique<FakeHotKey>(hotKeyState);
        hotKeys = std::make_unique<HotKeyManager>(std::move(hotKey));
        hotKeys->registerHotKey(19, 768);
        hotKeyState.calls.clear();
        makeModel();
        // The main window's sheet, filled as the program fills it, over the test's services.
        previousContent = SettingsSheetHost::contentFactory();
        SettingsSheetHost::contentFactory() = [this](AppModel& shown, QWidget* sheet) -> QWidget* {
            return new SettingsView(shown, services(), sheet);
        };
        window.resize(800, 600);
        host = new SettingsSheetHost(*model, &window, &window);
    }

    // The grabs asked of the played X server since the last clear, releases left out.
    QStringList grabs() const { return hotKeyState.calls.filter(QStringLiteral("grab")); }

    void makeModel()
    {
        AppModel::Services s;
        s.word = std::make_shared<WordFacade>(nullptr, &word);
        s.renderSVG = [](const QString&, double, const QString&) {
            return QtFuture::makeReadyFuture(std::optional<FormulaImage::Rendered>());
        };
        s.beginCapture = [](std::function<void(const QImage&)>) {};
        model = std::make_unique<AppModel>(settings, history, std::move(s));
    }

    ~SettingsFixture() override
    {
        closeSheet();
        SettingsSheetHost::contentFactory() = previousContent;
        L10nStore::shared().set(ResolvedLanguage::zhHans);
        QDir(TexoModelLocation::modelsRoot()).removeRecursively();
    }

    SettingsView::Services services()
    {
        SettingsView::Services s;
        s.installer = &installer;
        s.hotKeys = realHotKeys ? realHotKeys : hotKeys.get();
        s.word = &word;
        s.language = language.get();
        s.doubleClick = &watcher;
        return s;
    }

    // A new sheet as the main window shows it, on screen.
    SettingsView* openSheet()
    {
        closeSheet();
        model->setShowSettings(true);
        EXPECT_TRUE(QTest::qWaitFor([this] { return host->sheet() && host->sheet()->isVisible(); }, 2000));
        dialog = host->sheet();
        return dialog ? dialog->findChild<SettingsView*>() : nullptr;
    }

    // Closes the sheet and lets its deletion happen.
    void closeSheet()
    {
        if (!dialog)
            return;
        dialog->close();
        EXPECT_TRUE(QTest::qWaitFor([this] { return dialog.isNull(); }, 2000));
    }

    // Empty files where the models belong: enough for the readiness checks.
    static void placeModelFiles(const QString& subfolder, const QStringList& names)
    {
        const QString folder = TexoModelLocation::modelsRoot() + QLatin1Char('/') + subfolder;
        QDir().mkpath(folder);
        for (const QString& name : names) {
            QFile file(folder + QLatin1Char('/') + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    }
    // The fast engine's files are checked for what they are: these pass.
    static void placeTexoFiles() { ASSERT_TRUE(ModelFiles::placeTexo(TexoModelLocation::modelsRoot() + QStringLiteral("/texo"))); }

    std::unique_ptr<L10nSettings> language;
    FakeHotKey::State hotKeyState;
    std::unique_ptr<HotKeyManager> hotKeys;
    HotKeyManager* realHotKeys = nullptr; // when set, the sheet uses it instead of the played one
    SwitchableWordHost word;
    ManualScheduler clock;
    FakeAccessibility trust;
    FakeMouseSource mouse;
    DoubleClickWatcher watcher{{mouse, word, trust, defaults, clock,
                                [] { return QtFuture::makeReadyFuture(std::optional<QString>()); }}};
    TexoModelInstaller installer;
    std::unique_ptr<AppModel> model;
    SettingsSheetHost::ContentFactory previousContent;
    QWidget window;
    SettingsSheetHost* host = nullptr;
    QPointer<QDialog> dialog;
};
