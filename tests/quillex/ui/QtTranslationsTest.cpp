#include "ui/QtTranslations.h"

#include "QStringPrinter.h"
#include "stores/L10nSettings.h"

#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QDialogButtonBox>
#include <QPushButton>

namespace {

QString undoText() { return QCoreApplication::translate("QWidgetTextControl", "&Undo"); }

} // namespace

// Qt's own texts switch with the interface language, at once and back.
TEST(QtTranslations, QtsOwnTextsFollowTheInterfaceLanguage)
{
    L10nSettings::shared().setSelection(AppLanguage::en);
    QtTranslations texts;
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo"));
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));

    L10nSettings::shared().setSelection(AppLanguage::zhHans);
    EXPECT_EQ(undoText(), QStringLiteral("撤消(&U)"));
    QCoreApplication::processEvents(); // the buttons hear of the new catalogue
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

    L10nSettings::shared().setSelection(AppLanguage::en);
    EXPECT_EQ(undoText(), QStringLiteral("&Undo"));
    EXPECT_TRUE(texts.apply(ResolvedLanguage::zhHans)) << "Qt's Chinese catalogues are missing (qt6-translations-l10n)";
    EXPECT_TRUE(texts.apply(ResolvedLanguage::en));
    L10nSettings::shared().setSelection(AppLanguage::zhHans);
}

// The open panel's names of kinds read in Chinese too, though Qt keeps them where its Chinese
// catalogue has none.
TEST(QtTranslations, TheFilePanelsKindsFollowTheInterfaceLanguage)
{
    QTemporaryDir dir;
    const QAbstractFileIconProvider kinds;
    L10nSettings::shared().setSelection(AppLanguage::zhHans);
    {
        QtTranslations texts;
        EXPECT_EQ(kinds.type(QFileInfo(dir.path())), QStringLiteral("文件夹"));
        // A file's kind comes from the MIME database, in the locale's language.
        QFile picture(dir.filePath(QStringLiteral("a.png")));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.close();
        EXPECT_EQ(kinds.type(QFileInfo(picture.fileName())), QStringLiteral("PNG 图像"));
        L10nSettings::shared().setSelection(AppLanguage::en);
        EXPECT_EQ(kinds.type(QFileInfo(dir.path())), QStringLiteral("Folder"));
        EXPECT_EQ(kinds.type(QFileInfo(dir.filePath(QStringLiteral("a.png")))), QStringLiteral("PNG image"));
        L10nSettings::shared().setSelection(AppLanguage::zhHans);
    }
    EXPECT_EQ(kinds.type(QFileInfo(dir.path())), QStringLiteral("Folder"));
}

// Without the object nothing stays installed.
TEST(QtTranslations, GoneWithTheObject)
{
    L10nSettings::shared().setSelection(AppLanguage::zhHans);
    {
        QtTranslations texts;
        EXPECT_NE(undoText(), QStringLiteral("&Undo"));
    }
    EXPECT_EQ(undoText(), QStringLiteral("&Undo"));
}
