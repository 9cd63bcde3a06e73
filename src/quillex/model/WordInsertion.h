#pragma once

#include "core/PreviewStyle.h"
#include "core/WordInsertOptions.h"
#include "model/ModelServices.h"
#include "model/StatusTone.h"
#include "word/WordPackage.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>

class AppSettings;
class WordFacade;
struct NoteOnScreen;

// Puts the note's formula into Word at its selection, as a native equation (with its
// round-trip link when wanted) or as a PNG or SVG picture (the package made by WordPackage),
// and reports the outcome by its status signal; a failure also raises an alert and copies
// the LaTeX.
//
// One insertion at a time: a request made while one runs waits, with the formula and style
// it was made with, and runs after it, so every request goes in, in order. Packages are built
// and Word is driven on a worker thread; every result is applied on the main thread, so the
// window stays responsive while Word answers. A picture that cannot be made falls back to
// the native equation; once Word itself was asked and failed, there is no second attempt
// (it could put the formula in twice). Main thread only.
class WordInsertion : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isInserting READ isInserting NOTIFY isInsertingChanged)

public:
    static constexpr double renderTimeout = WordPackage::renderTimeout;
    static constexpr int loggedLatexLength = 40;
    static constexpr int shownWarnings = 3;

    // `note` and `settings` must outlive the insertion.
    WordInsertion(const NoteOnScreen& note, const AppSettings& settings, ModelServices::SVGRenderer renderSVG,
                  std::shared_ptr<WordFacade> word, QObject* parent = nullptr);

    // An insertion runs (others may wait behind it).
    bool isInserting() const { return m_job.has_value(); }

    // display: on a line of its own (none: as the layout setting says); roundTrip: with the
    // link back here (none: as the setting says when the equation is built). Returns at once.
    void insertIntoWord(std::optional<bool> display = std::nullopt, std::optional<bool> roundTrip = std::nullopt);

    // The status lines of the outcomes, wholly in the interface language.
    // A native equation put in.
    static QString equationStatus(qint64 documentsBefore, bool linked, const QStringList& warnings, bool linkTooLong);
    // A picture put in; `degraded`: in place of an equation Word could not hold.
    static QString pictureStatus(qint64 documentsBefore, WordInsertFormat format, double pointSize, bool degraded = false);
    // A failed insertion, whose formula was copied instead.
    static QString failureStatus(const QString& message, bool permissionDenied);
    // The picture's size in points: the style's, but never below the smallest.
    static double pointSize(const PreviewStyle& style) { return WordPackage::pointSize(style); }

signals:
    void status(const QString& text, StatusTone tone = StatusTone::normal);
    void alert(const QString& message);
    void isInsertingChanged();
    // An insertion came to its end, whatever the outcome.
    void finished();

private:
    // What one insertion works on, taken when it is asked for.
    struct Job
    {
        WordInsertFormat format = WordInsertFormat::native;
        QString latex;
        PreviewStyle style;
        bool display = false;
        std::optional<bool> roundTrip;
        std::optional<QUuid> historyID;
        QString engine;
    };

    struct Failure;
    struct PictureOutcome;
    struct EquationOutcome;

    // Runs the insertion of m_job.
    void run();
    void insertPicture(WordInsertFormat format, bool degraded);
    void insertEquation();
    void fail(const Failure& failure);
    void finish();

    const NoteOnScreen& m_note;
    const AppSettings& m_settings;
    ModelServices::SVGRenderer m_renderSVG;
    std::shared_ptr<WordFacade> m_word;
    std::optional<Job> m_job;
    std::deque<Job> m_waiting;
};
