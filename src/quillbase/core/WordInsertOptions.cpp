/*
 * Maps the two insertion enums to text and back, to translated titles and descriptions, and for
 * layouts to a number as well. Both namespaces work alike: fromRawValue() hands allCases() and
 * rawValue() to caseWithRawValue(), so a new enumerator has to be added to both before its text
 * can be read back. The switches have no default label, which lets the compiler warn about an
 * enumerator left out; the return after each is reached only by a value outside the enum.
 */
#include "core/WordInsertOptions.h"

#include "core/RawValues.h"
#include "l10n/L10n.h"

namespace WordInsertFormats {

QList<WordInsertFormat> allCases()
{
    return {WordInsertFormat::svg, WordInsertFormat::png, WordInsertFormat::native};
}

QString rawValue(WordInsertFormat format)
{
    switch (format) {
    case WordInsertFormat::svg: return QStringLiteral("svg");
    case WordInsertFormat::png: return QStringLiteral("png");
    case WordInsertFormat::native: return QStringLiteral("native");
    }
    // Falls back to the text of a real format, so the result can still be read back.
    return QStringLiteral("svg");
}

std::optional<WordInsertFormat> fromRawValue(const QString& raw)
{
    return caseWithRawValue(allCases(), rawValue, raw);
}

QString title(WordInsertFormat format)
{
    switch (format) {
    case WordInsertFormat::svg: return L(QStringLiteral("SVG 图片"));
    case WordInsertFormat::png: return L(QStringLiteral("PNG 图片"));
    case WordInsertFormat::native: return L(QStringLiteral("Word 原生公式"));
    }
    return {};
}

QString detail(WordInsertFormat format)
{
    switch (format) {
    case WordInsertFormat::svg: return L(QStringLiteral("矢量，缩放和打印都清晰，文件最小。推荐。"));
    case WordInsertFormat::png: return L(QStringLiteral("位图，兼容性最好，放大后会有锯齿。"));
    case WordInsertFormat::native:
        return L(QStringLiteral("Word 公式对象，可在 Word 里直接编辑、参与公式编号与交叉引用。"));
    }
    return {};
}

// Worded as "not native", so a format added later counts as an image until this line says
// otherwise.
bool isImage(WordInsertFormat format)
{
    return format != WordInsertFormat::native;
}

} // namespace WordInsertFormats

namespace WordInsertLayouts {

QList<WordInsertLayout> allCases()
{
    return {WordInsertLayout::inlineText, WordInsertLayout::display, WordInsertLayout::numberRight,
            WordInsertLayout::numberLeft};
}

QString rawValue(WordInsertLayout layout)
{
    switch (layout) {
    // "inline" is a C++ keyword and can't name an enumerator, so name and text differ here.
    case WordInsertLayout::inlineText: return QStringLiteral("inline");
    case WordInsertLayout::display: return QStringLiteral("display");
    case WordInsertLayout::numberRight: return QStringLiteral("numberRight");
    case WordInsertLayout::numberLeft: return QStringLiteral("numberLeft");
    }
    return QStringLiteral("inline");
}

std::optional<WordInsertLayout> fromRawValue(const QString& raw)
{
    return caseWithRawValue(allCases(), rawValue, raw);
}

QString title(WordInsertLayout layout)
{
    switch (layout) {
    case WordInsertLayout::inlineText: return L(QStringLiteral("行内"));
    case WordInsertLayout::display: return L(QStringLiteral("独立成行"));
    case WordInsertLayout::numberRight: return L(QStringLiteral("右编号"));
    case WordInsertLayout::numberLeft: return L(QStringLiteral("左编号"));
    }
    return {};
}

QString detail(WordInsertLayout layout)
{
    switch (layout) {
    case WordInsertLayout::inlineText:
        return L(QStringLiteral("公式跟在文字中间，落进相邻的文字段落，不单独占行。"));
    case WordInsertLayout::display: return L(QStringLiteral("单独占一行、居中，不带编号。"));
    case WordInsertLayout::numberRight: return L(QStringLiteral("单独占一行、居中，编号贴右边距，论文里最常见。"));
    case WordInsertLayout::numberLeft: return L(QStringLiteral("单独占一行，编号贴左边距。"));
    }
    return {};
}

// Spelled out because a cast of the enum would give other numbers: numberRight is enumerator 2 but
// code 3, numberLeft is enumerator 3 but code 2.
int code(WordInsertLayout layout)
{
    switch (layout) {
    case WordInsertLayout::inlineText: return 0;
    case WordInsertLayout::display: return 1;
    case WordInsertLayout::numberLeft: return 2;
    case WordInsertLayout::numberRight: return 3;
    }
    return 0;
}

// True for both numbered layouts as well as for the plain one, since all three take a line of
// their own.
bool isDisplay(WordInsertLayout layout)
{
    return layout != WordInsertLayout::inlineText;
}

} // namespace WordInsertLayouts
