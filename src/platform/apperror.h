#pragma once

#include <QString>
#include <stdexcept>

// An error that ends a handler and is shown to the user in the error box.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message, const QString &detail = {})
        : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail) {}
    const QString &message() const { return m_message; }
    // The operating system's reason, shown below the message; may be empty.
    const QString &detail() const { return m_detail; }

private:
    QString m_message;
    QString m_detail;
};

// A failed open of the serial port. osError is the errno of the failed
// open (0 when the failure was not the operating system's).
class ECommsError : public AppError {
public:
    ECommsError(const QString &message, int osError, const QString &detail = {})
        : AppError(message, detail), m_osError(osError) {}
    int osError() const { return m_osError; }

private:
    int m_osError;
};
