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
    // Asked questions as "text [confirm]"; confirmed only when answer is set.
    void askThen(const QString &text, const QString &confirm, std::function<void()> onConfirm) override
    {
        questions.append(text + QStringLiteral(" [") + confirm + QLatin1Char(']'));
        if (onBox)
            onBox();
        if (answer && onConfirm)
            onConfirm();
    }
    // Offers as a message, with "informative [action]" in offers; taken
    // only when takeOffer is set.
    void offerThen(const QString &text, const QString &informative, const QString &action,
                   std::function<void()> onAction) override
    {
        messages.append(text);
        offers.append(informative + QStringLiteral(" [") + action + QLatin1Char(']'));
        if (onBox)
            onBox();
        if (takeOffer && onAction)
            onAction();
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
    bool answer = false;
    bool takeOffer = false;
    QStringList messages;
    QStringList offers;
    QStringList questions;
    QStringList errors;
    QStringList details;
};
