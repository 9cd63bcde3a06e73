#pragma once

#include "formats/NumberingFormat.h"

#include <QList>
#include <QWidget>

#include <functional>

class NumberingEditor;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class SegmentedControl;

// The numbering panel's content: the side picker, the simple or advanced form of the
// side's format, the preview of number 1.1.1 with where it stands beside the formula, and
// the Cancel and OK buttons. Every control edits the editor's active format; every change
// of the editor shows again in every control. Main thread only.
class NumberingFormatView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 470;
    static constexpr int panelHeight = 448;

    // `editor` must outlive the view. OK runs `onDone`, Cancel (or Escape) `onCancel`.
    NumberingFormatView(NumberingEditor& editor, std::function<void()> onDone, std::function<void()> onCancel,
                        QWidget* parent = nullptr);

    // The format being edited: the editor's active one.
    NumberingFormat format() const;
    void setFormat(const NumberingFormat& format);

    // The advanced form is on. Turning it on starts the advanced text from the simple form's
    // template; turning it off keeps the advanced text for later.
    bool advancedMode() const;
    void setAdvancedMode(bool on);
    // A bracket is chosen. On chooses round brackets unless one is chosen already.
    bool bracketOn() const;
    void setBracketOn(bool on);
    // A separator is set. On sets "." unless one is set already.
    bool separatorOn() const;
    void setSeparatorOn(bool on);

    // The number for chapter, section and equation 1.
    QString preview() const;
    // The preview beside the word for formula, on the side the number stands.
    QString placement() const;

    // The texts of the style pickers, in the order of the styles.
    static QStringList styleTitles();

private:
    struct StyleRow
    {
        QCheckBox* on = nullptr;
        QComboBox* style = nullptr;
        bool NumberingFormat::*has = nullptr;
        NumberStyle NumberingFormat::*which = nullptr;
    };

    QWidget* styleRow(const QString& title, bool NumberingFormat::*has, NumberStyle NumberingFormat::*which,
                      const QString& name);
    void refresh();

    NumberingEditor& m_editor;
    std::function<void()> m_onDone;
    std::function<void()> m_onCancel;

    SegmentedControl* m_side = nullptr;
    SegmentedControl* m_mode = nullptr;
    QList<StyleRow> m_styleRows;
    QCheckBox* m_bracketOn = nullptr;
    QComboBox* m_bracket = nullptr;
    QCheckBox* m_separatorOn = nullptr;
    QLineEdit* m_separator = nullptr;
    QLabel* m_separatorHint = nullptr;
    QLineEdit* m_advanced = nullptr;
    QLabel* m_preview = nullptr;
    QLabel* m_placement = nullptr;
};
