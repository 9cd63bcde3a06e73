/*
 * Builds the AppleScript sources sent to Word, each paired with a time limit. Scripts that take a
 * value are stored as a head and a tail, and around joins them with the escaped value in between;
 * the others are fixed texts used whole. The limit given in C++ repeats the number in the script's
 * first line, so the two have to be changed together.
 */
#include "word/WordScripts.h"

namespace WordScripts {

namespace {

using std::chrono::seconds;

// The texts are kept byte for byte as Word is meant to receive them: four-space indents,
// the comments included, no line break after the last line.

const char16_t insertHead[] = uR"AS(with timeout of 60 seconds
    tell application "Microsoft Word"
        activate
        set openDocs to (count of documents)
        if openDocs is 0 then
            make new document
        end if
        set targetRange to text object of selection
        insert file at targetRange file name ")AS";

// openDocs was counted before a document could be made, so a result of 0 tells the caller that the
// script created one.
const char16_t insertTail[] = uR"AS(" confirm conversions false
    end tell
    return openDocs
end timeout)AS";

// Pictures inside the selection are decisive: the first tagged one is returned, and if none is
// tagged the answer is empty without looking further. Otherwise each tagged picture's distance to
// the selection is measured: with the cursor at 10, a picture spanning 4 to 8 is 2 away. A
// distance of at most 1 is accepted, and a tie keeps the earlier picture. Failing that, a bare
// cursor still matches a document's only tagged picture. The prefix has 8 characters, hence text 9
// onwards, and must stay the same as the one written by WordExport::docx.
const char16_t selectedLatex[] = uR"AS(with timeout of 25 seconds
    tell application "Microsoft Word"
        if (count of documents) is 0 then return ""
        set d to active document
        set sel to selection
        set ss to selection start of sel
        set se to selection end of sel

        -- 1) 选区里直接框住的图片
        set nSel to count of inline shapes of sel
        if nSel >= 1 then
            repeat with k from 1 to nSel
                set desc to ""
                try
                    set desc to alternative text of (inline shape k of sel)
                end try
                if desc starts with "Quillex:" then return text 9 thru -1 of desc
            end repeat
            return ""
        end if

        -- 2) 光标旁边的图片（顺手统计全文公式图片张数）
        set bestDesc to ""
        set bestDist to 1000000
        set hits to 0
        repeat with i from 1 to (count of inline shapes of d)
            set shp to inline shape i of d
            set desc to ""
            try
                set desc to alternative text of shp
            end try
            if desc starts with "Quillex:" then
                set hits to hits + 1
                set shapeStart to start of content of (text object of shp)
                set shapeEnd to end of content of (text object of shp)
                set dist to 0
                if shapeEnd <= ss then
                    set dist to ss - shapeEnd
                end if
                if shapeStart >= se then
                    set dist to shapeStart - se
                end if
                if dist < bestDist then
                    set bestDist to dist
                    set bestDesc to desc
                end if
            end if
        end repeat
        if hits is 0 then return ""
        if bestDist <= 1 then return text 9 thru -1 of bestDesc
        -- 光标（不是选中一段文字）且全文只有一张公式图片：认它
        if hits is 1 and ss is se then return text 9 thru -1 of bestDesc
        return ""
    end tell
end timeout)AS";

// The inline count covers the whole document, but only the first five shapes are listed. A shape
// whose alternative text cannot be read appears with empty brackets.
const char16_t probe[] = uR"AS(with timeout of 20 seconds
    tell application "Microsoft Word"
        set docCount to count of documents
        if docCount is 0 then return "docs=0"
        set d to active document
        set n to count of inline shapes of d
        set out to "docs=" & docCount & " inline=" & n
        set i to 1
        repeat while i <= n and i <= 5
            set desc to ""
            try
                set desc to alternative text of (inline shape i of d)
            end try
            set out to out & " |#" & i & "[" & desc & "]"
            set i to i + 1
        end repeat
        return out
    end tell
end timeout)AS";

// The name is read before saving, because afterwards the open document goes by the new one.
const char16_t saveCopyHead[] = uR"AS(with timeout of 30 seconds
    tell application "Microsoft Word"
        set d to active document
        set docName to name of d
        save as d file name ")AS";

const char16_t saveCopyTail[] = uR"AS(" file format format document
        return docName
    end tell
end timeout)AS";

const char16_t runMacroHead[] = uR"AS(with timeout of 20 seconds
    tell application "Microsoft Word"
        run VB macro macro name ")AS";

// The result is a fixed word that shows the call came back, not anything the macro returned.
const char16_t runMacroTail[] = uR"AS("
    end tell
    return "ok"
end timeout)AS";

const char16_t recompileHead[] = uR"AS(with timeout of 180 seconds
    tell application "Microsoft Word"
        activate
        open (POSIX file ")AS";

// The name is fetched while the document is still open. Closing without saving loses nothing, as
// the save has just been done.
const char16_t recompileTail[] = uR"AS(")
        delay 2
        set d to active document
        save d
        set docName to name of d
        close d saving no
        return "saved: " & docName
    end tell
end timeout)AS";

// Reads up to the terminating zero, so a text must not contain one.
QString text(const char16_t* chars)
{
    return QString::fromUtf16(chars);
}

// The one place where values are escaped, so callers pass them raw; escaping beforehand would
// double the backslashes.
Script around(const char16_t* head, const QString& value, const char16_t* tail, seconds limit)
{
    return {text(head) + escaped(value) + text(tail), limit};
}

} // namespace

QString escaped(const QString& value)
{
    QString out = value;
    // With the order reversed, the backslash put before a quote would itself be doubled, and the
    // quote would end the AppleScript string early.
    out.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    out.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return out;
}

Script insert(const QString& docxPath)
{
    return around(insertHead, docxPath, insertTail, seconds(60));
}

Script selectedFormulaLatex()
{
    return {text(selectedLatex), seconds(25)};
}

Script runMacro(const QString& name)
{
    return around(runMacroHead, name, runMacroTail, seconds(20));
}

Script recompileMacroDocument(const QString& path)
{
    return around(recompileHead, path, recompileTail, seconds(180));
}

Script probeSelection()
{
    return {text(probe), seconds(20)};
}

Script saveActiveDocumentCopy(const QString& path)
{
    return around(saveCopyHead, path, saveCopyTail, seconds(30));
}

} // namespace WordScripts
