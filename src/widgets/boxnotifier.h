#pragma once

#include "notifier.h"

#include <QPointer>
#include <QWidget>
#include <deque>
#include <memory>
#include <vector>

class QMessageBox;

// Notifier on QMessageBox, one box at a time. A box is shown without a
// nested event loop: message() and error() return at once, so the handler
// that called them ends, and serial data and timer expiries go on being
// handled by the application's own loop while the box is open. A box like
// the open one or one already waiting (same kind, text and detail) is
// dropped; any other waits and is shown when the ones before it are closed.
// The box is application-modal, over the modal dialog the user is working
// in if there is one, else over the main window.
class BoxNotifier : public Notifier {
public:
    explicit BoxNotifier(const QString &title);
    ~BoxNotifier() override;

    void setParentWidget(QWidget *parent) { m_parent = parent; }
    void message(const QString &text) override;
    // afterClose runs when the box is closed by the user; for a dropped
    // duplicate, when the box it duplicates is closed. An error it throws
    // is shown in the error box.
    void messageThen(const QString &text, std::function<void()> afterClose) override;
    // confirm and "Cancel", the default and Escape's; onConfirm runs when
    // the user chose confirm.
    void askThen(const QString &text, const QString &confirm, std::function<void()> onConfirm) override;
    // Its own button beside OK; onAction runs when the box was closed with it.
    void offerThen(const QString &text, const QString &informative, const QString &action,
                   std::function<void()> onAction) override;
    void error(const QString &text, const QString &detail) override;

    // The box shown now, nullptr when there is none.
    QMessageBox *openBox() const { return m_open; }
    // Boxes waiting behind the open one.
    int waiting() const { return m_boxes.empty() ? 0 : int(m_boxes.size()) - 1; }
    // Runs whenIdle once no box is open or waiting: now, or when the last
    // is closed.
    void whenIdle(std::function<void()> whenIdle);

private:
    enum class Kind { Message, Error, Question, Offer };
    struct Box {
        Kind kind;
        QString text;
        QString detail; // a question's confirm button; an error's or offer's informative text
        std::vector<std::function<void()>> afterClose;
        QString action; // an offer's button
    };
    void post(Box box);
    void showNext();
    void closed(QMessageBox *box);
    void lost();
    QWidget *parentForBox() const;

    QString m_title;
    QPointer<QWidget> m_parent;
    std::deque<Box> m_boxes; // the front one is open while m_open is set
    QMessageBox *m_open = nullptr;
    std::function<void()> m_whenIdle;
    std::unique_ptr<QObject> m_receiver; // context of the box's connections
};
