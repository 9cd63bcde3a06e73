/*
 * Follows native equation export from LaTeX to the finished package, then covers the folder
 * packages are written to, the fixed error texts and the picture size arithmetic. Small helpers
 * build a package and pull single XML parts out of it, so that the cases can compare markup as
 * exact text. The folder cases steer WordBridge::inboxDirectory through environment variables and
 * through real folders, links and files. That state belongs to the whole process, so a case has to
 * put back what it changes.
 */
#include "FormatsTestSupport.h"

#include "word/WordExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

namespace {

using FormatsTest::part;

// A failed export is recorded as a test failure and yields an empty array, so the calling case
// runs on without reading a value that is not there.
QByteArray nativePackage(const QString& latex, bool display, const std::optional<QString>& link)
{
    const auto data = WordExport::docx(latex, display, link);
    EXPECT_TRUE(data.hasValue());
    return data.hasValue() ? *data : QByteArray();
}

QString documentXml(const QByteArray& zip)
{
    return QString::fromUtf8(part(zip, QStringLiteral("word/document.xml")).value_or(QByteArray()));
}

QString documentRels(const QByteArray& zip)
{
    return QString::fromUtf8(part(zip, QStringLiteral("word/_rels/document.xml.rels")).value_or(QByteArray()));
}

// The inside of the one paragraph.
QString paragraph(const QString& document)
{
    // The 5 is the length of the opening tag. Searching for the tag with its closing bracket keeps
    // w:pPr from matching.
    const qsizetype from = document.indexOf(QStringLiteral("<w:p>")) + 5;
    return document.mid(from, document.indexOf(QStringLiteral("</w:p>")) - from);
}

// Sets an environment variable for one scope.
class ScopedEnv
{
public:
    // Members are initialised in the order they are declared, before the body runs, so the old
    // value is saved before it is overwritten. qgetenv gives an empty array both for an unset
    // variable and for an empty one, which is why m_had is kept apart.
    ScopedEnv(const char* name, const QString& value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name))
    {
        // A null string unsets the variable, while an empty string that is not null sets it to
        // nothing.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toLocal8Bit());
    }
    // Nested scopes on the same variable unwind from the inside out, each putting back what it
    // found.
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; string literals do.
    const char* m_name;
    QByteArray m_old;
    bool m_had;
};

TEST(WordExportNative, InlineHoldsOnlyTheEquation)
{
    const QByteArray zip = nativePackage(QStringLiteral("x"), false, std::nullopt);
    const QList<FormatsTest::ZipPart> parts = FormatsTest::readStoredZip(zip);
    QStringList names;
    for (const auto& p : parts) {
        names << p.name;
        // The expected prefix ends with an opening bracket, so nothing may stand between the
        // declaration and the root element.
        EXPECT_TRUE(p.data.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<")) << qPrintable(p.name);
        EXPECT_EQ(FormatsTest::xmlError(p.data), QString()) << qPrintable(p.name);
    }
    // The list comparison fixes the order of the parts as well as their names.
    EXPECT_EQ(names, (QStringList{QStringLiteral("[Content_Types].xml"), QStringLiteral("_rels/.rels"),
                                  QStringLiteral("word/document.xml"), QStringLiteral("word/_rels/document.xml.rels"),
                                  QStringLiteral("word/settings.xml")}));
    const QString doc = documentXml(zip);
    EXPECT_EQ(paragraph(doc), QStringLiteral("<m:oMath><m:r><m:t>x</m:t></m:r></m:oMath>"));
    EXPECT_TRUE(doc.contains(QStringLiteral(
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
        "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\">")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" "
                                            "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"851\" "
                                            "w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>")));
    const QString rels = documentRels(zip);
    // The space after the tag name keeps the Relationships root element out of the count.
    EXPECT_EQ(rels.count(QStringLiteral("<Relationship ")), 1);
    EXPECT_TRUE(rels.contains(QStringLiteral("Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                             "relationships/settings\" Target=\"settings.xml\"")));
    const QString types = QString::fromUtf8(*part(zip, QStringLiteral("[Content_Types].xml")));
    // A package without a picture declares no image type.
    EXPECT_FALSE(types.contains(QStringLiteral("png")));
    const QString settings = QString::fromUtf8(*part(zip, QStringLiteral("word/settings.xml")));
    EXPECT_TRUE(settings.contains(QStringLiteral("<w:compatSetting w:name=\"compatibilityMode\" "
                                                 "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/>")));
}

TEST(WordExportNative, DisplayAndLink)
{
    // Display without link: m:oMathPara alone, no paragraph properties.
    EXPECT_EQ(paragraph(documentXml(nativePackage(QStringLiteral("x"), true, std::nullopt))),
              QStringLiteral("<m:oMathPara><m:oMath><m:r><m:t>x</m:t></m:r></m:oMath></m:oMathPara>"));
    // An empty link is no link.
    EXPECT_EQ(nativePackage(QStringLiteral("x"), true, QString()), nativePackage(QStringLiteral("x"), true, std::nullopt));

    // The ampersand in the link shows that the target is escaped in the relationships part. The
    // document refers to it only by the id rIdQuillex, so both parts have to agree on that id.
    const QByteArray zip = nativePackage(QStringLiteral("x"), true, QStringLiteral("quillex://edit?d=a&b"));
    // Centring is written only when a display equation is also linked; the display form without a
    // link and the inline form with one have no paragraph properties.
    EXPECT_EQ(paragraph(documentXml(zip)),
              QStringLiteral("<w:pPr><w:jc w:val=\"center\"/></w:pPr><w:hyperlink r:id=\"rIdQuillex\" "
                             "w:tooltip=\"在 Quillex 中修改这条公式\"><m:oMathPara><m:oMath><m:r><m:t>x</m:t></m:r>"
                             "</m:oMath></m:oMathPara></w:hyperlink>"));
    const QString rels = documentRels(zip);
    EXPECT_TRUE(rels.contains(QStringLiteral(
        "Target=\"settings.xml\"/>\n<Relationship Id=\"rIdQuillex\" "
        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink\" "
        "Target=\"quillex://edit?d=a&amp;b\" TargetMode=\"External\"/></Relationships>"))) << qPrintable(rels);

    // Inline with a link: no paragraph properties.
    EXPECT_TRUE(paragraph(documentXml(nativePackage(QStringLiteral("x"), false, QStringLiteral("l"))))
                    .startsWith(QStringLiteral("<w:hyperlink ")));
}

TEST(WordExportNative, EmptyFormulaIsRefused)
{
    // Characters XML cannot hold are left out before the check, not written as empty runs.
    const QString forbidden = QString(QChar(0x01)) + QChar(0xFFFE) + QChar(0xD800) + QChar(0x1F);
    // Each input leaves nothing to show: no text, blanks, spacing and colour commands alone, an
    // empty group, or forbidden characters both bare and inside \text.
    for (const QString& latex : {QString(), QStringLiteral("  "), QStringLiteral("\\quad\\color{red}"), QStringLiteral("{}"),
                                 forbidden, QStringLiteral("\\text{") + forbidden + QStringLiteral("}")}) {
        const auto data = WordExport::docx(latex, false, std::nullopt);
        ASSERT_FALSE(data.hasValue());
        EXPECT_EQ(data.error().bridge(), WordBridge::BridgeError::emptyFormula());
        EXPECT_EQ(data.error().localizedDescription(), QStringLiteral("公式是空的，没什么可插入的"));
        // prepare has to pass on the same error, so callers can recognise an empty formula
        // whichever way they export.
        const auto prepared = WordExport::prepare(latex, false, std::nullopt);
        ASSERT_FALSE(prepared.hasValue());
        EXPECT_EQ(prepared.error().bridge(), WordBridge::BridgeError::emptyFormula());
    }
}

TEST(WordExportNative, BuildCarriesWarnings)
{
    const WordExport::Built built = WordExport::build(QStringLiteral("\\foo{x} + \\bar y \\baz"));
    // Unknown commands are reported in the order they occur, while the known \bar is not. The
    // argument of \foo is kept, so the equation still begins with x.
    EXPECT_EQ(built.warnings, (QStringList{QStringLiteral("\\foo"), QStringLiteral("\\baz")}));
    EXPECT_TRUE(built.omml.startsWith(QStringLiteral("<m:r><m:t>x</m:t></m:r>")));
}

TEST(WordExportNative, PackageFileNames)
{
    const QRegularExpression pattern(QStringLiteral("^formula-[0-9A-F]{8}\\.docx$"));
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString name = WordExport::packageFileName();
        EXPECT_TRUE(pattern.match(name).hasMatch()) << qPrintable(name);
        seen.insert(name);
    }
    // The names are random, so a few repeats among 20 are allowed; a fixed name or a tiny range
    // would still fail.
    EXPECT_GT(seen.size(), 15);
}

TEST(WordExportNative, PrepareWritesIntoAPrivateInsertFolder)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Declared after the temporary folder, so the variable is restored before that folder is
    // deleted.
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());

    const auto prepared = WordExport::prepare(QStringLiteral("\\foo{a}+b"), true, std::nullopt);
    ASSERT_TRUE(prepared.hasValue()) << qPrintable(prepared.error().localizedDescription());
    const QFileInfo file(prepared->path);
    EXPECT_EQ(file.absolutePath(), runtime.path() + QStringLiteral("/Quillex-Word"));
    EXPECT_TRUE(file.fileName().startsWith(QStringLiteral("formula-")));
    EXPECT_EQ(prepared->warnings, QStringList{QStringLiteral("\\foo")});
    QFile f(prepared->path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is compared with a second build, so equal input has to give equal bytes; a
    // timestamp or random id in the package would break this.
    EXPECT_EQ(f.readAll(), *WordExport::docx(QStringLiteral("\\foo{a}+b"), true, std::nullopt));

    struct stat st {};
    // lstat does not follow links, so the mode read is that of the entry itself. Only the owner
    // may have access.
    ASSERT_EQ(::lstat(QFile::encodeName(file.absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WordBridgeInbox, FallbacksAreOursAndNeverInTheSharedTemp)
{
    QTemporaryDir runtime;
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.path());
    // The expected fallback comes from XDG_CACHE_HOME, which must already be set when this case
    // runs.
    const QString cacheInbox = QDir::cleanPath(qEnvironmentVariable("XDG_CACHE_HOME")) + QStringLiteral("/Quillex/Quillex-Word");

    // A loose mode is tightened.
    QDir().mkpath(runtime.filePath(QStringLiteral("Quillex-Word")));
    // Qt keeps one hex digit for each class of user, so 0x7777 grants read, write and execute to
    // all of them.
    QFile::setPermissions(runtime.filePath(QStringLiteral("Quillex-Word")), QFileDevice::Permissions(0x7777));
    EXPECT_EQ(WordBridge::inboxDirectory(), runtime.filePath(QStringLiteral("Quillex-Word")));
    struct stat st {};
    ::lstat(QFile::encodeName(runtime.filePath(QStringLiteral("Quillex-Word"))).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A symlink planted in its place is refused: the cache folder serves instead.
    QDir(runtime.filePath(QStringLiteral("Quillex-Word"))).removeRecursively();
    // The link leads to a real folder, so a check that followed links would accept it.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), runtime.filePath(QStringLiteral("Quillex-Word"))));
    EXPECT_EQ(WordBridge::inboxDirectory(), cacheInbox);

    // A plain file in its place is refused too.
    QFile::remove(runtime.filePath(QStringLiteral("Quillex-Word")));
    // Removing the link left its target alone and freed the name for this file.
    QFile plain(runtime.filePath(QStringLiteral("Quillex-Word")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_EQ(WordBridge::inboxDirectory(), cacheInbox);

    // Without a runtime folder: the cache folder, private.
    {
        // The null string unsets the variable for this block only; the outer value returns at the
        // closing brace.
        ScopedEnv none("XDG_RUNTIME_DIR", QString());
        EXPECT_EQ(WordBridge::inboxDirectory(), cacheInbox);
        ::lstat(QFile::encodeName(cacheInbox).constData(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // The runtime folder is in force again with the plain file still in the way, so this is the
    // fallback once more. The runtime folder itself lies under the temp path and could not pass.
    EXPECT_FALSE(WordBridge::inboxDirectory().startsWith(QDir::tempPath()));
}

TEST(WordBridgeInbox, InsideWordsContainerWhenItExists)
{
    // Needs a throwaway home folder, because the case ends by deleting the whole Library folder
    // under it. Leaving the container behind would redirect the inbox for later cases.
    const QString container = QDir::homePath() + QStringLiteral("/Library/Containers/com.microsoft.Word/Data");
    ASSERT_TRUE(QDir().mkpath(container));
    EXPECT_EQ(WordBridge::inboxDirectory(), container + QStringLiteral("/Library/Application Support/Quillex"));
    // Only the container's Data folder was created above, so inboxDirectory made the rest of the
    // path.
    EXPECT_TRUE(QFileInfo(container + QStringLiteral("/Library/Application Support/Quillex")).isDir());
    QDir(QDir::homePath() + QStringLiteral("/Library")).removeRecursively();
}

TEST(WordBridgeErrors, FixedTexts)
{
    using E = WordBridge::BridgeError;
    // The reason is appended to a fixed prefix; the other texts take no argument.
    EXPECT_EQ(E::scriptFailed(QStringLiteral("超时")).errorDescription(), QStringLiteral("插入 Word 失败：超时"));
    EXPECT_EQ(E::wordNotInstalled().errorDescription(), QStringLiteral("没有找到 Microsoft Word，无法直接插入"));
    EXPECT_EQ(E::permissionDenied().errorDescription(),
              QStringLiteral("没有获得控制 Word 的权限。到「系统设置 → 隐私与安全性 → 自动化」里勾选 Quillex 的 Microsoft "
                             "Word，然后再试一次。"));
    EXPECT_EQ(E::wordBlocked().errorDescription(),
              QStringLiteral("Word 正被一个对话框挡着（授权、保存或转换提示），先把它点掉再插一次。"));
}

TEST(WordExportPictureGeometry, SizesInEmuAndHalfPoints)
{
    FormulaImage::Rendered r;
    r.widthEm = 2.5;
    r.heightEm = 1.2;
    r.depthEm = 0.25;
    // At 12 points, 2.5 em is 30 points and 1.2 em is 14.4 points; times 12700 EMU that gives
    // 381000 and 182880. The depth is 3 points, so 6 half points, negated to lower the picture.
    WordExport::PictureGeometry g = WordExport::pictureGeometry(r, 12);
    EXPECT_EQ(g.cx, 381000);
    EXPECT_EQ(g.cy, 182880);
    EXPECT_EQ(g.position, -6);
    // Halves round away from zero.
    r.depthEm = 0.0625; // 12 * 0.0625 * 2 = 1.5
    // The exact value is -1.5, which becomes -2; rounding halves upward would give -1.
    EXPECT_EQ(WordExport::pictureGeometry(r, 12).position, -2);
    // Sizes that are not finite or too large stay within what the format takes.
    r.widthEm = std::numeric_limits<double>::quiet_NaN();
    r.heightEm = std::numeric_limits<double>::infinity();
    r.depthEm = 1e300;
    // NaN and infinity both become 0, while the huge but finite depth is held at the largest
    // 32-bit signed value, negated.
    g = WordExport::pictureGeometry(r, 12);
    EXPECT_EQ(g.cx, 0);
    EXPECT_EQ(g.cy, 0);
    EXPECT_EQ(g.position, -2147483647);
    r.widthEm = 1e20;
    // Unclamped, this would be about 1.5e25 EMU, more than a 64-bit integer holds, so the limit
    // has to apply before the conversion from double.
    EXPECT_EQ(WordExport::pictureGeometry(r, 12).cx, 27273042316900);
}

} // namespace
