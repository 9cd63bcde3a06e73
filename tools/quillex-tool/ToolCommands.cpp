/*
 * Holds the table that ties each command name to its function, and the output routine the commands
 * share. The main function takes the entry whose name equals the first argument, creates the kind
 * of application object its needs call for, and passes on the arguments after the name. The usage
 * text walks the same table, so an entry added here becomes both callable and listed.
 */
#include "ToolCommands.h"

#include <cstdio>

// ToolCommands.h does not declare these functions, so the table depends on this list. A new
// command needs its definition, a declaration here with the same signature, and a table entry.
int cmdVersion(const QStringList& args);
int cmdL10n(const QStringList& args);
int cmdHotkey(const QStringList& args);
int cmdAiRecognize(const QStringList& args);
int cmdDownloadTexo(const QStringList& args);
int cmdHealth(const QStringList& args);
int cmdInk(const QStringList& args);
int cmdRepair(const QStringList& args);
int cmdPlain2Tex(const QStringList& args);
int cmdRender(const QStringList& args);
int cmdMathML(const QStringList& args);
int cmdOmml(const QStringList& args);
int cmdDocx(const QStringList& args);
int cmdLink(const QStringList& args);
int cmdLinkParse(const QStringList& args);
int cmdOmml2tex(const QStringList& args);
int cmdNumberingSelftest(const QStringList& args);
int cmdRecognize(const QStringList& args);
int cmdCheck(const QStringList& args);
int cmdComplete(const QStringList& args);
int cmdExpand(const QStringList& args);
int cmdWordScript(const QStringList& args);
int cmdLibrary(const QStringList& args);

const std::vector<ToolCommand>& toolCommands()
{
    // Built on the first call and kept until the process ends, so the returned reference stays
    // valid. Entries that leave out the last field get ToolNeeds::core from the struct's default;
    // render and mathml ask for web, without which main would not load the web layer for them.
    static const std::vector<ToolCommand> commands = {
        {"version", "", cmdVersion},
        {"l10n", "<zh-Hans|en> <text>", cmdL10n},
        {"hotkey", "<keyCode> <mask> [zh-Hans|en]", cmdHotkey},
        {"ai-recognize", "--base-url URL --model M <image>  (key from QUILLEX_TEST_API_KEY)", cmdAiRecognize},
        {"download-texo", "", cmdDownloadTexo},
        {"health", "<latex>   health score and issues (stdin when absent)", cmdHealth},
        {"ink", "<strokes.json> <out.png>   the handwriting pad's recognition picture of strokes in canvas points", cmdInk},
        {"repair", "[--known \\cmd,...] <latex>   command repair (stdin when absent)", cmdRepair},
        {"plain2tex", "<text>   plain or Unicode math to LaTeX (stdin when absent)", cmdPlain2Tex},
        {"render", "<latex> <outstem>", cmdRender, ToolNeeds::web},
        {"mathml", "<latex>", cmdMathML, ToolNeeds::web},
        {"omml", "<latex>", cmdOmml},
        {"docx", "<latex> <out.docx> [--display] [--link]", cmdDocx},
        {"link", "<latex> [--display]", cmdLink},
        {"link-parse", "<url>", cmdLinkParse},
        {"omml2tex", "<file.xml>", cmdOmml2tex},
        {"numbering-selftest", "", cmdNumberingSelftest},
        {"recognize", "[--engine texo|ppformula] <image>   local recognition: LaTeX, confidence, note, time", cmdRecognize},
        {"check", "[--language zh-Hans|en] <latex>   live checks: severity, location,length, message (stdin when absent)", cmdCheck},
        {"complete", "<partial>   the commands completion offers", cmdComplete},
        {"expand", "<template> [selection]   snippet expansion: text, caret, stops", cmdExpand},
        {"word-script", "<insert|selected-latex|probe|macro|recompile|save-copy> [value]   a Word script's exact text",
         cmdWordScript},
        {"library", "<query> [--language en|zh]   formula library hits: stage, title, LaTeX", cmdLibrary},
    };
    return commands;
}

// Adds no line break: callers append their own, and word-script relies on this to print its text
// exactly.
void toolPrint(const QString& text)
{
    // The length written is counted in UTF-8 bytes, not characters: "é" is one QChar but two
    // bytes. Passing the size also keeps embedded null characters, where a C-string call would
    // stop.
    const QByteArray bytes = text.toUtf8();
    // The bytes may wait in the stdio buffer until run() in main flushes standard output after the
    // command returns.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}
