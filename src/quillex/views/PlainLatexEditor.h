#pragma once

#include <QPlainTextEdit>

class AppModel;

// The plain LaTeX field bound to the model's formula both ways: every edit is written to
// the model (which schedules the save), every outside change replaces the text.
class PlainLatexEditor : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit PlainLatexEditor(AppModel& model, QWidget* parent = nullptr);

    void retranslate();

private:
    void showLatex();

    AppModel& m_model;
};
