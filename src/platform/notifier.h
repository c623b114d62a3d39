#pragma once

#include <QString>
#include <functional>

// Where the program's messages go. The core never opens a box itself.
class Notifier {
public:
    virtual ~Notifier() = default;
    // A message box. It may still be open when this returns: the caller
    // must not count on the user having read it.
    virtual void message(const QString &text) = 0;
    // A message box, and afterClose once the user has closed it: for a step
    // that must come after what the box says. Here the box counts as closed
    // when message() returns.
    virtual void messageThen(const QString &text, std::function<void()> afterClose)
    {
        message(text);
        if (afterClose)
            afterClose();
    }
    // A question with confirm as its yes-button and "Cancel" as its default:
    // onConfirm runs only when the user chose confirm. A notifier that
    // cannot ask shows the text and answers no.
    virtual void askThen(const QString &text, const QString &confirm, std::function<void()> onConfirm)
    {
        Q_UNUSED(confirm);
        Q_UNUSED(onConfirm);
        message(text);
    }
    // A message with an informative text below it and, beside its OK, a
    // button that runs onAction once the box is closed with it. A notifier
    // that cannot offer shows the message and its informative text.
    virtual void offerThen(const QString &text, const QString &informative, const QString &action,
                           std::function<void()> onAction)
    {
        Q_UNUSED(action);
        Q_UNUSED(onAction);
        message(text + QStringLiteral("\n\n") + informative);
    }
    // The error box for an error that ended a handler. text is final (full
    // stop rule applied); detail is an optional second line of explanation.
    virtual void error(const QString &text, const QString &detail = {}) = 0;
};
