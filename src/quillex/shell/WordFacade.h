#pragma once

#include "core/Expected.h"
#include "core/PreviewStyle.h"

#include <QFuture>
#include <QString>
#include <QUuid>

#include <optional>

// The Word side of the application model's Word operations. This build carries no Word
// bridge: every answer is the one the Word integration gives on a machine without Word
// (insertion fails with the "Word not installed" text, nothing is published or handed
// back). Main thread only; subclass to put a real bridge behind the model.
class WordFacade
{
public:
    // What shapes the insert package of the current formula.
    struct Formula
    {
        QString latex;
        PreviewStyle style;
        bool display = false;
        std::optional<bool> roundTrip;   // none: the setting decides
        std::optional<QUuid> historyID;
        QString engine;
    };

    // Why an insertion failed, as the user reads it.
    struct Failure
    {
        QString description;
    };

    virtual ~WordFacade() = default;

    // Puts the formula at Word's selection; the status text on success.
    virtual QFuture<Expected<QString, Failure>> insert(const Formula& formula);
    // Rebuilds the add-in's prebuilt insert package; called only while the add-in is
    // recorded as installed.
    virtual void publish(const Formula& formula);
    // Turns the published package into the pending write-back; false when there is none.
    virtual bool promoteToPending();
    // Brings Word to the front and nudges its selection so that the add-in acts.
    virtual void returnToWord();
    // Removes the prebuilt package and the pending write-back from the add-in exchange
    // folder; does nothing unless the add-in is recorded as installed.
    virtual void clearHandoff();
};
