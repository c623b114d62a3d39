#pragma once

#include <QString>
#include <stdexcept>

// An error that ends a handler and is shown to the user in the error box.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A failed open of the serial port. osError is the errno of the failed
// open (0 when the failure was not the operating system's).
class ECommsError : public AppError {
public:
    ECommsError(const QString &message, int osError, const QString &detail = {})
        : AppError(message), m_osError(osError), m_detail(detail) {}
    int osError() const { return m_osError; }
    // The operating system's reason, shown below the message.
    const QString &detail() const { return m_detail; }

private:
    int m_osError;
    QString m_detail;
};
