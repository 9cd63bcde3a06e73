#pragma once

#include "ScratchStores.h"
#include "l10n/L10n.h"
#include "model/AppModel.h"
#include "QStringPrinter.h"
#include "stores/L10nSettings.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>

#include <memory>

// An application model over a history in a temporary folder; no engine ever runs.
class ColumnsFixture : public ::testing::Test, protected ScratchStores
{
protected:
    // The shared language setting, made on first use by the columns, puts the system's
    // language in force: make it first, then start every test in Chinese.
    ColumnsFixture()
    {
        L10nSettings::shared();
        L10nStore::shared().set(ResolvedLanguage::zhHans);
    }
    ~ColumnsFixture() override { L10nStore::shared().set(ResolvedLanguage::zhHans); }

    AppModel& makeModel()
    {
        AppModel::Services services;
        services.inspectImage = [](const QImage&) { return std::optional<ImageQuality>(); };
        services.renderSVG = [](const QString&, double, const QString&) {
            return QtFuture::makeReadyFuture(std::optional<FormulaImage::Rendered>());
        };
        model = std::make_unique<AppModel>(settings, history, std::move(services));
        return *model;
    }

    // Adds records oldest first, so the list shows them in reverse.
    QList<HistoryItem> addRecords(const QStringList& latexes)
    {
        QList<HistoryItem> added;
        for (const QString& latex : latexes)
            added.prepend(history.add(latex, QStringLiteral("plain:") + latex, QStringLiteral("快速识别")));
        return added;
    }

    static QImage picture(int width, int height)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int x = 2; x < width - 2; ++x)
            image.setPixelColor(x, height / 2, Qt::black);
        return image;
    }

    // Lays the widget out on the offscreen screen.
    static void show(QWidget& widget, int height = 640)
    {
        widget.resize(widget.minimumWidth() > 0 ? widget.minimumWidth() : widget.sizeHint().width(), height);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    }

    static QPoint centreOf(QAbstractItemView* view, int row)
    {
        return view->visualRect(view->model()->index(row, 0)).center();
    }

    std::unique_ptr<AppModel> model;
};
