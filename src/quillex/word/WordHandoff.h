#pragma once

#include "formats/NumberingFormat.h"
#include "word/HandoffFiles.h"

#include <QByteArray>
#include <QString>

class WordHost;

// The program's file operations on the add-in exchange folder: the prebuilt insert package
// of the current formula with its stamp, the pending write-back with its token, and the
// equation-number formats sent to and read from the add-in. Every operation does nothing
// (false, or the defaults) unless the add-in is recorded as installed. Every file is
// written atomically, so the add-in never reads half a file. Main thread only.
class WordHandoff
{
public:
    using Stamp = HandoffFiles::Stamp;
    using NumberingInput = HandoffFiles::NumberingInput;

    explicit WordHandoff(const WordHost& host);

    // WordBridge::ribbonInboxDirectory().
    static QString folder();

    // The add-in is installed and Word runs: a package would be written.
    bool canPublish() const;
    // Writes current.docx and its stamp; false, writing nothing, unless canPublish(). A stamp that cannot be written is not reported.
    bool publish(const Stamp& stamp, const QByteArray& docx) const;
    // Removes the prebuilt package with its stamp and the pending write-back.
    void clear() const;
    // Removes pending.docx and pending.token.
    void clearPending() const;
    // Removes current.docx and current.stamp: a package that no longer shows the formula
    // must not be inserted by the add-in.
    void withdrawCurrent() const;
    // Copies current.docx to pending.docx and writes a new token; false when there is no
    // package or a write failed (logged).
    bool promoteToPending() const;

    // Writes numbering.set with both templates and the side; false when not installed or
    // the write failed (logged).
    bool publishNumbering(const NumberingFormat& left, const NumberingFormat& right, NumberSide side) const;
    // What numbering.state says; side right and the default formats when it cannot be read.
    NumberingInput readNumberingState() const;

private:
    const WordHost& m_host;
};
