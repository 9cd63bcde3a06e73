#pragma once

#include "core/PreviewStyle.h"
#include "core/WordInsertOptions.h"
#include "model/AppModel.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <memory>
#include <optional>

class WordFacade;

// Puts the model's formula into Word at its selection, as a native equation (with its
// round-trip link when wanted) or as a PNG or SVG picture, and reports the outcome in the
// model's status line; a failure also sets the error message and copies the LaTeX.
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
    static constexpr double renderTimeout = 4.0;
    static constexpr double smallestPointSize = 6.0;
    static constexpr QLatin1StringView defaultColor{"#1C1C1E"};
    static constexpr double pngScale = 5.0;
    static constexpr double svgScale = 2.0;
    static constexpr int roundTripLimit = 1800;
    static constexpr int loggedLatexLength = 40;
    static constexpr int shownWarnings = 3;

    // `model` must outlive the insertion (the model owns it).
    WordInsertion(AppModel& model, AppModel::Services::SVGRenderer renderSVG, std::shared_ptr<WordFacade> word,
                  QObject* parent = nullptr);

    // An insertion runs (others may wait behind it).
    bool isInserting() const { return m_job.has_value(); }

    // display: on a line of its own (none: as the layout setting says); roundTrip: with the
    // link back here (none: as the setting says when the equation is built). Returns at once.
    void insertIntoWord(std::optional<bool> display, std::optional<bool> roundTrip);

    // The status lines of the outcomes, wholly in the interface language.
    // A native equation put in.
    static QString equationStatus(qint64 documentsBefore, bool linked, const QStringList& warnings, bool linkTooLong);
    // A picture put in; `degraded`: in place of an equation Word could not hold.
    static QString pictureStatus(qint64 documentsBefore, WordInsertFormat format, double pointSize, bool degraded = false);
    // A failed insertion, whose formula was copied instead.
    static QString failureStatus(const QString& message, bool permissionDenied);
    // The picture's size in points: the style's, but never below the smallest.
    static double pointSize(const PreviewStyle& style);

signals:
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

    AppModel& m_model;
    AppModel::Services::SVGRenderer m_renderSVG;
    std::shared_ptr<WordFacade> m_word;
    std::optional<Job> m_job;
    std::deque<Job> m_waiting;
};
