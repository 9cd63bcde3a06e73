#pragma once

#include "core/PreviewStyle.h"
#include "core/WordInsertOptions.h"
#include "model/ModelServices.h"
#include "model/StatusTone.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppSettings;
class WordFacade;
struct NoteOnScreen;

// Keeps the add-in's prebuilt insert package (current.docx with its stamp) in step with the
// note's formula, and hands a formula opened from Word back through the pending package.
// The model schedules a publication whenever the formula, the style or a setting changes.
//
// A publication waits for a quiet 250 ms, then rebuilds the package only when what shapes
// it (the signature: format, link, formula, style, layout) changed. Building runs off the
// main thread; its result is written only while its signature is still the current one,
// so a slow build never overwrites a newer formula. A build that fails withdraws the
// package on disk and forgets the signature: the add-in never inserts an older formula.
// Packages are made by WordPackage, as for an insertion. The write-back promotes only a
// package built from the formula as it is now. Main thread only.
class WordHandoffPublisher : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds debounce{250};
    // After Word is brought forward: the first nudge, then the second this much later.
    static constexpr std::chrono::milliseconds firstNudgeDelay{350};
    static constexpr std::chrono::milliseconds secondNudgeDelay{700};

    // `note` and `settings` must outlive the publisher.
    WordHandoffPublisher(const NoteOnScreen& note, const AppSettings& settings, ModelServices::SVGRenderer renderSVG,
                         std::shared_ptr<WordFacade> word, QObject* parent = nullptr);

    // The format a package of `latex` is built in (WordPackage::formatInUse()).
    static WordInsertFormat formatInUse(WordInsertFormat setting, const QString& latex);
    // What shapes a package, joined by "|". The LaTeX goes in as a hash valid for this run.
    static QString signature(WordInsertFormat formatInUse, bool roundTrip, const QString& latex, const PreviewStyle& style,
                             WordInsertLayout layout);
    // The signature of the note's formula and the settings now.
    QString currentSignature() const;

    // The signature of the last publication started; empty: none, or forgotten.
    const QString& handoffSignature() const { return m_handoffSignature; }
    void setHandoffSignature(const QString& signature) { m_handoffSignature = signature; }
    // The signature of the package this run wrote to current.docx; empty when none is there.
    const QString& publishedSignature() const { return m_publishedSignature; }
    bool isBuilding() const { return m_building.has_value(); }

    void setOnReturnToWord(std::function<void()> callback) { m_onReturnToWord = std::move(callback); }

    // Publishes 250 ms after the last call; an empty formula clears the exchange files at once.
    void scheduleWordHandoff();
    // Publishes now unless the signature is unchanged. `done` runs once the package of the
    // current signature is on disk, or has failed, or at once when there is nothing to wait for.
    void publishWordHandoff(std::function<void()> done = {});
    // Publishes, promotes the package to the pending write-back, closes the main window,
    // brings Word forward and nudges it twice. Returns at once.
    void saveEditedFormulaToWord();

signals:
    void status(const QString& text, StatusTone tone = StatusTone::normal);
    // The formula opened from Word went back to it: the note is no longer Word's.
    void handedBack();
    // A build came to its end, whatever the outcome (also when a newer one overtook it).
    void buildFinished();

private:
    struct Job;
    struct Outcome;

    void buildEquation(const Job& job);
    void buildPicture(const Job& job);
    void finishBuild(const Job& job, const Outcome& outcome);
    // The current build is over (or abandoned): whoever waits for it goes on.
    void settle();
    void handBack();

    const NoteOnScreen& m_note;
    const AppSettings& m_settings;
    ModelServices::SVGRenderer m_renderSVG;
    std::shared_ptr<WordFacade> m_word;
    std::function<void()> m_onReturnToWord;

    QString m_handoffSignature;
    QString m_publishedSignature;
    // The signature being built for; waiters wait for it.
    std::optional<QString> m_building;
    QList<std::function<void()>> m_waiters;
    // Each schedule outdates the waits before it.
    quint64 m_generation = 0;
};
