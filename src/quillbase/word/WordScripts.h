#pragma once

#include <QString>

#include <chrono>

// The AppleScript texts the bridge sends to Word, each inside its own `with timeout` block.
// A value goes between a text that ends with a double quote and one that begins with the
// closing quote, escaped first. Pure functions.
namespace WordScripts {

struct Script
{
    QString text;
    std::chrono::seconds timeLimit{0}; // the script's own `with timeout of` limit

    bool operator==(const Script&) const = default;
};

// Backslashes doubled first, then every double quote preceded by a backslash.
QString escaped(const QString& value);

// Inserts the .docx at Word's selection, making a document when none is open; prints the
// number of documents open before.
Script insert(const QString& docxPath);
// Prints the LaTeX behind the formula picture at the selection or cursor, or nothing.
Script selectedFormulaLatex();
// Runs a Word macro by name; prints "ok".
Script runMacro(const QString& name);
// Opens a macro document, lets Word settle, saves and closes it; prints "saved: " and its name.
Script recompileMacroDocument(const QString& path);
// Prints one line describing the active document and its first inline shapes.
Script probeSelection();
// Saves the active document under another path in Word's format; prints its former name.
Script saveActiveDocumentCopy(const QString& path);

} // namespace WordScripts
