#include "views/SettingsSheetHost.h"

#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "ui/ActionButton.h"
#include "ui/Style.h"

#include <QDialog>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The frame the settings sheet will fill: its title and the done button.
QWidget* placeholderContent(AppModel&, QWidget* sheet)
{
    auto* content = new QWidget(sheet);
    content->setFixedSize(660, 520);
    auto* title = new QLabel(L(QStringLiteral("设置")), content);
    title->setFont(Style::font(15, Style::Weight::semibold));
    auto* done = new ActionButton(ActionButton::Look::prominent, content);
    done->setText(L(QStringLiteral("完成")));
    done->setFontPoints(12);
    QObject::connect(done, &QAbstractButton::clicked, sheet, &QWidget::close);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->addWidget(title);
    column->addStretch(1);
    column->addWidget(done, 0, Qt::AlignLeft);
    return content;
}

} // namespace

SettingsSheetHost::ContentFactory& SettingsSheetHost::contentFactory()
{
    static ContentFactory factory = placeholderContent;
    return factory;
}

SettingsSheetHost::SettingsSheetHost(AppModel& model, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_window(window)
{
    connect(&model, &AppModel::showSettingsChanged, this, &SettingsSheetHost::follow);
    connect(&model, &AppModel::errorMessageChanged, this, &SettingsSheetHost::follow);
    // A flag raised before the window existed (a launch switch) is honoured too.
    QMetaObject::invokeMethod(this, &SettingsSheetHost::follow, Qt::QueuedConnection);
}

void SettingsSheetHost::follow()
{
    if (!m_model.showSettings()) {
        if (m_sheet)
            m_sheet->close();
        return;
    }
    if (m_sheet || !m_window)
        return;
    // One dialog at a time: an error shown in an alert is read first, and the sheet comes
    // when it is dismissed (under a newer modal sheet the alert would take no clicks).
    if (m_model.errorMessage())
        return;
    auto* sheet = new QDialog(m_window->window());
    sheet->setObjectName(QStringLiteral("settingsSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(L(QStringLiteral("设置")));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet takes its content's size and keeps it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (QWidget* content = contentFactory()(m_model, sheet))
        layout->addWidget(content);
    connect(sheet, &QDialog::finished, this, [this] {
        m_sheet = nullptr;
        m_model.setShowSettings(false);
    });
    m_sheet = sheet;
    sheet->open();
}
