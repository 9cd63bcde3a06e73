#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class WordFacade;

// The Word tab's requests, quillex://word/<command>: a fixed table of commands, of which
// the URL gives only the name; whatever a request works on comes from the files the add-in
// left in its exchange folder (convert.xml, dblclick.tex, word-selection.xml) or from Word.
// Also the two hooks the shell installs at start-up: the prebuilt insert is republished
// whenever Word becomes active, and a formula double-clicked in Word comes into the editor.
// Reading a picture's formula back from Word and converting a selection run off the main
// thread; their results are applied on it. Main thread only.
class WordTabRequests : public QObject
{
    Q_OBJECT

public:
    enum class Command { capture, edit, copy, editLatex, copyLatex, insert, toTeX, toMathML, numbering };

    // What the requests need of the application shell.
    struct Shell
    {
        std::function<void()> showMainWindow; // shown, raised and active
        std::function<void()> startCapture;   // the shell's capture road
    };

    // `model` must outlive the requests.
    WordTabRequests(AppModel& model, std::shared_ptr<WordFacade> word, Shell shell, QObject* parent = nullptr);

    // The command of the URL's path, compared exactly; nothing for any other path.
    static std::optional<Command> command(const QUrl& url);

    void handleWordRibbonURL(const QUrl& url);
    // convert.xml to LaTeX (true) or MathML on the clipboard; the file is consumed.
    void convertWordSelection(bool toTeX);
    // The double-clicked formula: dblclick.tex (consumed) when it holds one, else Word's
    // answer about its selection; nothing when neither has a formula.
    QFuture<std::optional<QString>> inboxOrWordLatex();
    void copyDoubleClickedLatex();
    void loadDoubleClickedLatex();
    // Republishes the prebuilt insert whenever Word becomes active.
    void observeWordActivation();
    // The double-click watcher's callback.
    void formulaDoubleClicked(const QString& latex);

signals:
    // A request's work off the main thread has been applied (tests wait for it).
    void requestFinished();

private:
    AppModel& m_model;
    std::shared_ptr<WordFacade> m_word;
    Shell m_shell;
};
