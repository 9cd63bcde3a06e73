#pragma once

#include <QList>
#include <QString>

// A ready-made configuration of an OpenAI-compatible vision service.
struct AIProviderPreset
{
    QString name;    // translated when the list is made
    QString baseURL; // https, host and path, no trailing slash; empty for the custom entry
    QString model;
    QString note;    // translated when the list is made

    QString id() const { return name; }

    // The seven presets, built afresh (names and notes in the current language).
    static QList<AIProviderPreset> all();

    bool operator==(const AIProviderPreset&) const = default;
};
