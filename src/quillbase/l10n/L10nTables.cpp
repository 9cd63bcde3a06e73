/*
 * Holds the sentence templates and answers lookups between Chinese and English. Towards English,
 * en() gives the exact rows and matchEnglishPattern() tries the templates; on the way back,
 * chineseFor() does both steps itself on tables turned round. EnglishTemplate serves both
 * directions: make() splits a pair of patterns into fixed parts, and match() cuts the variable
 * parts out of a text and sets them between the fixed parts of the other side. The hashes and
 * template lists are function-local statics, each built once on first use, even with several
 * threads.
 */
#include "l10n/L10nTables.h"

#include <cstring>

namespace {

// When a Chinese text occurs twice, the later row replaces the earlier one, as QHash::insert does.
QHash<QString, QString> dictionary(std::span<const L10nPair> pairs)
{
    QHash<QString, QString> table;
    table.reserve(qsizetype(pairs.size()));
    for (const L10nPair& p : pairs)
        table.insert(QString::fromUtf8(p.zh), QString::fromUtf8(p.en));
    return table;
}

// translateShort() tries these rows before en(), so a row here overrides the full English of the
// same text in short lookups only.
constexpr L10nPair kShort[] = {
    {"小学", "Primary"},
    {"初中", "Middle"},
    {"高中", "High"},
    {"大学", "College"},
};

// Chinese pattern, English pattern; "⟦V⟧" marks a variable part on both sides.
// Order matters: the first template that fits wins.
constexpr L10nPair kTemplates[] = {
    {"剪贴板里那张图读不出来（类型：⟦V⟧），用「截图」重新截一次更稳",
     "Could not read the image from the clipboard (types: ⟦V⟧). Try capturing a screenshot instead."},
    {"读不出剪贴板里的文件「⟦V⟧」：确认它是一张图片，并且本应用有访问权限",
     "Could not read “⟦V⟧” from the clipboard: make sure it is an image and Quillex has access to it"},
    {"混排识别的模型文件不在 ⟦V⟧。把 model.onnx 和 tokenizer.json 放进去即可，或先切换别的引擎。",
     "The mixed-layout model is missing from ⟦V⟧. Put model.onnx and tokenizer.json there, or switch engines."},
    {"Word 里原来没有打开的文档，已新建并插入（⟦V⟧ 图片 · ⟦V⟧）",
     "No document was open in Word; created one and inserted (⟦V⟧ image · ⟦V⟧)"},
    {"已插入 Word（⟦V⟧ 图片 · ⟦V⟧）：双击公式就能回到这里改",
     "Inserted into Word (⟦V⟧ image · ⟦V⟧): double-click the formula to come back and edit"},
    {"Word 里原来没有打开的文档，已新建一个并插入，⟦V⟧",
     "No document was open in Word; created one and inserted. ⟦V⟧"},
    {"SVG 源码已复制（⟦V⟧ 字节，可直接粘进 HTML）",
     "SVG source copied (⟦V⟧ bytes, ready to paste into HTML)"},
    {"Tab 跳到下一个空位（还剩 ⟦V⟧ 个）",
     "Tab jumps to the next placeholder (⟦V⟧ left)"},
    {"框选屏幕上的公式并识别（⟦V⟧）",
     "Select a formula on screen and recognize it (⟦V⟧)"},
    {"插入没成功，LaTeX 已复制（⟦V⟧）",
     "Insertion failed; LaTeX copied to clipboard (⟦V⟧)"},
    {"已把选中公式转成 ⟦V⟧，放在剪贴板里了",
     "Converted the selection to ⟦V⟧ and copied it to the clipboard"},
    {"⟦V⟧ 是单行环境，\\\\ 在里面不换行——想分行请套 \\begin{split}…\\end{split} 或改用 aligned",
     "⟦V⟧ is a single-line environment; \\\\ does not break lines in it. Use \\begin{split}…\\end{split} or aligned instead."},
    {"\\begin{⟦V⟧} 配到了 \\end{⟦V⟧}",
     "\\begin{⟦V⟧} paired with \\end{⟦V⟧}"},
    {"\\begin{⟦V⟧} 缺少 \\end",
     "\\begin{⟦V⟧} has no matching \\end"},
    {"\\left 和 \\right 数量不一致（⟦V⟧/⟦V⟧）",
     "Unbalanced \\left and \\right (⟦V⟧/⟦V⟧)"},
    {"多余的 \\end{⟦V⟧}",
     "Extra \\end{⟦V⟧}"},
    {"⟦V⟧ · 需下载 80MB",
     "⟦V⟧ · Needs an 80 MB download"},
    {"⟦V⟧ · 需放入模型文件",
     "⟦V⟧ · Model files required"},
    {"⟦V⟧ · 已就绪",
     "⟦V⟧ · Ready"},
    {"⟦V⟧ 后面没有内容",
     "⟦V⟧ has nothing after it"},
    {"⟦V⟧（共 ⟦V⟧ 处）",
     "⟦V⟧ (⟦V⟧ total)"},
    {"⟦V⟧ 分钟前",
     "⟦V⟧ min ago"},
    {"⟦V⟧ 小时前",
     "⟦V⟧ h ago"},
    {"⟦V⟧ 个字符连续重复",
     "⟦V⟧ identical characters in a row"},
    {"连续重复 ⟦V⟧ 个字符",
     "⟦V⟧ identical characters in a row"},
    {"⟦V⟧% 的内容重复",
     "⟦V⟧% of the content repeats"},
    {"⟦V⟧ 字符",
     "⟦V⟧ characters"},
    {"图片 ⟦V⟧",
     "Image ⟦V⟧"},
    {"已插入 Word，⟦V⟧",
     "Inserted into Word, ⟦V⟧"},
    {"已载入⟦V⟧",
     "Loaded ⟦V⟧"},
    {"已导出 ⟦V⟧",
     "Exported ⟦V⟧"},
    {"已安装 · ⟦V⟧",
     "Installed · ⟦V⟧"},
    {"模型已就绪（⟦V⟧）",
     "Model ready (⟦V⟧)"},
    {"正在下载 ⟦V⟧…",
     "Downloading ⟦V⟧…"},
    {"下载失败：⟦V⟧",
     "Download failed: ⟦V⟧"},
    {"安装失败：⟦V⟧",
     "Installation failed: ⟦V⟧"},
    {"无法读取图片：⟦V⟧",
     "Cannot read image: ⟦V⟧"},
    {"服务返回错误（HTTP ⟦V⟧）：⟦V⟧",
     "Server returned an error (HTTP ⟦V⟧): ⟦V⟧"},
    {"网络请求失败：⟦V⟧",
     "Network request failed: ⟦V⟧"},
    {"接口配置有误：⟦V⟧",
     "Invalid API configuration: ⟦V⟧"},
    {"返回内容无法解析：⟦V⟧",
     "Could not parse the response: ⟦V⟧"},
    {"连接成功：⟦V⟧",
     "Connected: ⟦V⟧"},
    {"Base URL 不是合法地址：⟦V⟧",
     "Invalid Base URL: ⟦V⟧"},
    {"保存 ⟦V⟧ 失败：⟦V⟧",
     "Could not save ⟦V⟧: ⟦V⟧"},
    {"键⟦V⟧",
     "Key ⟦V⟧"},
    {"长度 ⟦V⟧ 异常",
     "Unexpected length ⟦V⟧"},
    {"窄空格占 ⟦V⟧%",
     "Thin spaces account for ⟦V⟧%"},
};

} // namespace

const QHash<QString, QString>& EnglishUIStrings::values()
{
    static const QHash<QString, QString> table = dictionary(pairs());
    return table;
}

const QHash<QString, QString>& EnglishDataStrings::values()
{
    static const QHash<QString, QString> table = dictionary(pairs());
    return table;
}

std::optional<EnglishTemplate> EnglishTemplate::make(const QString& source, const QString& target)
{
    const QString marker = L10nTables::variableMarker().toString();
    // split() keeps empty parts, so “⟦V⟧ 分钟前” becomes an empty part and “ 分钟前”, one part more than
    // it has markers. Equal counts on both sides let match() put a target part after each capture
    // without checking bounds.
    EnglishTemplate t{source.split(marker), target.split(marker)};
    if (t.sourceParts.size() < 2 || t.sourceParts.size() != t.targetParts.size())
        return std::nullopt;
    return t;
}

// For “5 分钟前” the first part is empty, so the cursor starts at 0; the last part takes 4 of the 5
// characters, the capture is “5” and the result “5 min ago”. A capture may be empty: “键” alone
// fits “键⟦V⟧”.
std::optional<QString> EnglishTemplate::match(QStringView text) const
{
    const qsizetype n = sourceParts.size();
    const QString& first = sourceParts.first();
    if (!first.isEmpty() && !text.startsWith(first))
        return std::nullopt;
    qsizetype cursor = first.size();
    QList<QStringView> captures;
    captures.reserve(n - 1);
    for (qsizetype j = 1; j < n; ++j) {
        const QString& part = sourceParts.at(j);
        qsizetype end;
        if (j < n - 1) {
            // Middle part: the shortest capture, up to its first occurrence after the cursor.
            if (part.isEmpty()) {
                // Two markers side by side: the first captures nothing and leaves the text to the
                // next.
                end = cursor;
            } else {
                // There is no backtracking: in “服务返回错误（HTTP 500）：超时” the first “）：” ends the
                // capture “500”, and a later one would belong to the next capture.
                end = cursor <= text.size() ? text.indexOf(part, cursor) : -1;
                if (end < 0)
                    return std::nullopt;
            }
        } else {
            // Last part: anchored at the end of the text.
            if (part.isEmpty()) {
                end = text.size();
            } else {
                if (!text.endsWith(part))
                    return std::nullopt;
                end = text.size() - part.size();
            }
        }
        // Fixed parts may not overlap: “ab” and “bc” both fit the ends of “abc”, but the cursor is
        // then at 2 and the end at 1.
        if (end < cursor)
            return std::nullopt;
        captures.append(text.mid(cursor, end - cursor));
        cursor = end + part.size();
    }
    // Templates from make() reach the end of the text by their last part; a template built with a
    // single part skips the loop and has to equal the whole text.
    if (cursor != text.size())
        return std::nullopt;

    // Captures are placed by position, so both sides must want their values in the same order.
    // Chinese inside a capture stays Chinese.
    QString out = targetParts.first();
    for (qsizetype i = 0; i < captures.size(); ++i) {
        out += captures.at(i);
        out += targetParts.at(i + 1);
    }
    return out;
}

namespace L10nTables {

QStringView variableMarker()
{
    // The escapes spell the ⟦V⟧ of the tables. If the two differed, split() would find no marker
    // and make() would refuse the table's templates.
    return u"\u27E6V\u27E7";
}

const QHash<QString, QString>& en()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> merged = EnglishUIStrings::values();
        for (const L10nPair& p : EnglishAddedStrings::pairs())
            merged.insert(QString::fromUtf8(p.zh), QString::fromUtf8(p.en));
        for (const L10nPair& p : EnglishDataStrings::pairs())
            merged.insert(QString::fromUtf8(p.zh), QString::fromUtf8(p.en));
        return merged;
    }();
    return table;
}

const QHash<QString, QString>& enShort()
{
    static const QHash<QString, QString> table = dictionary(kShort);
    return table;
}

std::span<const L10nPair> templatePairs()
{
    return kTemplates;
}

const QList<EnglishTemplate>& enTemplates()
{
    static const QList<EnglishTemplate> templates = [] {
        QList<EnglishTemplate> list;
        for (const L10nPair& p : kTemplates)
            if (auto t = EnglishTemplate::make(QString::fromUtf8(p.zh), QString::fromUtf8(p.en)))
                list.append(std::move(*t));
        return list;
    }();
    return templates;
}

std::optional<QString> matchEnglishPattern(QStringView text)
{
    static const QList<EnglishTemplate> added = [] {
        QList<EnglishTemplate> list;
        for (const L10nPair& p : EnglishAddedStrings::templatePairs())
            if (auto t = EnglishTemplate::make(QString::fromUtf8(p.zh), QString::fromUtf8(p.en)))
                list.append(std::move(*t));
        return list;
    }();
    // Where both lists have a template that fits, the interface one wins. The loop goes over
    // pointers, which spares copying the lists.
    for (const QList<EnglishTemplate>* templates : {&enTemplates(), &added})
        for (const EnglishTemplate& t : *templates)
            if (auto result = t.match(text))
                return result;
    return std::nullopt;
}

std::optional<QString> chineseFor(QStringView english)
{
    // This order settles which Chinese text an English one shared by several rows goes back to.
    // The lambdas below run during this call, so they can hold the local array by reference.
    const std::span<const L10nPair> tables[] = {EnglishUIStrings::pairs(), EnglishAddedStrings::pairs(),
                                                EnglishDataStrings::pairs()};
    // The first row of an English text wins; an empty English (" 识别") has no way back.
    static const QHash<QString, QString> rows = [&tables] {
        QHash<QString, QString> reversed;
        for (const std::span<const L10nPair> pairs : tables)
            for (const L10nPair& p : pairs)
                if (const QString en = QString::fromUtf8(p.en); !en.isEmpty() && !reversed.contains(en))
                    reversed.insert(en, QString::fromUtf8(p.zh));
        return reversed;
    }();
    // The templates turned round, then the rows whose values come in through %@ and %ld.
    static const QList<EnglishTemplate> templates = [&tables] {
        QList<EnglishTemplate> list;
        const QString marker = variableMarker().toString();
        // The template is made the other way round here: English is what match() reads and Chinese
        // what it writes.
        auto add = [&](const char* zh, const char* en, bool formats) {
            QString source = QString::fromUtf8(en);
            QString target = QString::fromUtf8(zh);
            if (formats) {
                // Each %@ or %ld becomes a marker, so “%@ · %ld” has three parts and fits a text
                // already filled with values. Other conversions, such as %d, stay fixed text.
                for (const QString value : {QStringLiteral("%@"), QStringLiteral("%ld")}) {
                    source.replace(value, marker);
                    target.replace(value, marker);
                }
            }
            if (auto t = EnglishTemplate::make(source, target))
                list.append(std::move(*t));
        };
        // Templates go before the rows with values, and the first fit wins: among them “3
        // identical characters in a row” gives “3 个字符连续重复”, as that pair stands before “连续重复 ⟦V⟧
        // 个字符”.
        for (const std::span<const L10nPair> pairs : {templatePairs(), EnglishAddedStrings::templatePairs()})
            for (const L10nPair& p : pairs)
                add(p.zh, p.en, false);
        // Only the Chinese side is tested; make() then refuses a row whose English has a different
        // number of values.
        for (const std::span<const L10nPair> pairs : tables)
            for (const L10nPair& p : pairs)
                if (std::strstr(p.zh, "%@") || std::strstr(p.zh, "%ld"))
                    add(p.zh, p.en, true);
        return list;
    }();
    // Exact rows go first, so a fixed text is not taken apart by a template with a wide variable
    // part, such as “⟦V⟧ · Ready”.
    if (const auto hit = rows.constFind(english.toString()); hit != rows.constEnd())
        return *hit;
    for (const EnglishTemplate& t : templates)
        if (auto result = t.match(english))
            return result;
    return std::nullopt;
}

} // namespace L10nTables
