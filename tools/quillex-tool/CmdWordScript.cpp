/*
 * Checks a script kind and its argument count, has WordScripts build the matching script, and
 * prints the text without running it. Validation comes first because the selection below relies on
 * it.
 */
#include "ToolCommands.h"

#include "word/WordScripts.h"

#include <cstdio>

// word-script <insert|selected-latex|probe|macro|recompile|save-copy> [value]: the exact
// text a Word operation runs, with the value escaped in place; no line break added.
int cmdWordScript(const QStringList& args)
{
    // value() gives an empty string for an absent argument, so a call without arguments matches no
    // kind and ends in the usage text.
    const QString kind = args.value(0);
    const QString value = args.value(1);
    const bool needsValue = kind == QLatin1String("insert") || kind == QLatin1String("macro")
                            || kind == QLatin1String("recompile") || kind == QLatin1String("save-copy");
    const bool bare = kind == QLatin1String("selected-latex") || kind == QLatin1String("probe");
    // The count must fit the kind: "insert" alone has 1 argument instead of 2, and "probe x" has 2
    // instead of 1. An empty value still counts as given.
    if ((!needsValue && !bare) || args.size() != (needsValue ? 2 : 1)) {
        std::fputs("usage: quillex-tool word-script <insert|macro|recompile|save-copy> <value>\n"
                   "       quillex-tool word-script <selected-latex|probe>\n",
                   stderr);
        return 2;
    }
    // The final else can only mean probe here. A new kind needs a branch as well as a place in the
    // tests above, or it would print the probe script.
    WordScripts::Script script;
    if (kind == QLatin1String("insert"))
        script = WordScripts::insert(value);
    else if (kind == QLatin1String("macro"))
        script = WordScripts::runMacro(value);
    else if (kind == QLatin1String("recompile"))
        script = WordScripts::recompileMacroDocument(value);
    else if (kind == QLatin1String("save-copy"))
        script = WordScripts::saveActiveDocumentCopy(value);
    else if (kind == QLatin1String("selected-latex"))
        script = WordScripts::selectedFormulaLatex();
    else
        script = WordScripts::probeSelection();
    toolPrint(script.text);
    return 0;
}
