#pragma once

#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>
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
// The exchange files, their conversion and Word's answer are read off the main thread; only
// the results are applied on it. Requests that take an exchange file are handled one at a
// time in the order they came: each reads the file the add-in wrote for it, and the last
// one's result is what stays on the clipboard and in the status line. Main thread only.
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
    // convert.xml to LaTeX (true) or MathML on the clipboard; the file is consumed, and so is
    // one too large to read. A link in its place is never followed; only the link is removed.
    void convertWordSelection(bool toTeX);
    // The double-clicked formula: dblclick.tex (consumed; a link in its place is removed,
    // never followed) when it holds one, else Word's answer about its selection; nothing
    // when neither has a formula. Starts at once; the callers queue it behind earlier requests.
    QFuture<std::optional<QString>> inboxOrWordLatex();
    void copyDoubleClickedLatex();
    void loadDoubleClickedLatex();
    // Republishes the prebuilt insert whenever Word becomes active.
    void observeWordActivation();
    // The double-click watcher's callback.
    void formulaDoubleClicked(const QString& latex);

signals:
    // A request that reads an exchange file has been applied (tests wait for it).
    void requestFinished();

private:
    // Requests that take an exchange file wait here until the one before is applied.
    void enqueue(std::function<void()> start);
    void startNext();
    void requestDone();

    AppModel& m_model;
    std::shared_ptr<WordFacade> m_word;
    Shell m_shell;
    std::deque<std::function<void()>> m_waiting;
    bool m_busy = false;
};
