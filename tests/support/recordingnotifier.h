#pragma once

#include "notifier.h"

#include <QStringList>
#include <functional>

// Records the boxes instead of showing them.
class RecordingNotifier : public Notifier {
public:
    void message(const QString &text) override
    {
        messages.append(text);
        if (onBox)
            onBox();
    }
    void error(const QString &text, const QString &detail) override
    {
        errors.append(text);
        details.append(detail);
        if (onBox)
            onBox();
    }
    // Runs while a box is "open", as the nested event loop of a real box would.
    std::function<void()> onBox;
    QStringList messages;
    QStringList errors;
    QStringList details;
};
