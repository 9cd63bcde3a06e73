#pragma once

#include "views/LaTeXTextField.h"

class AppModel;

// The plain LaTeX field bound to the model's formula both ways: every edit is written to
// the model (which schedules the save), every outside change replaces the text. The field
// below it pastes safely and lays long lines out in linear time.
class PlainLatexEditor : public LaTeXTextField
{
    Q_OBJECT

public:
    explicit PlainLatexEditor(AppModel& model, QWidget* parent = nullptr);

    void retranslate();

private:
    void showLatex();

    AppModel& m_model;
};
