#pragma once

#include <QString>

#include <stdexcept>

// The system's exceptions. Every error carries the message text the user sees;
// className() names the kind, as some messages quote it.
class EKymError : public std::runtime_error {
public:
    explicit EKymError(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const noexcept { return m_message; }
    virtual const char* className() const noexcept { return "EKymError"; }

private:
    QString m_message;
};

#define CRPRINT_ERROR_CLASS(Name, Base)                                   \
    class Name : public Base {                                            \
    public:                                                               \
        using Base::Base;                                                 \
        const char* className() const noexcept override { return #Name; } \
    }

// A text that is not a date, number or time.
CRPRINT_ERROR_CLASS(EConvertError, EKymError);
// A file that cannot be read or written.
CRPRINT_ERROR_CLASS(EInOutError, EKymError);
// The database refused a connection or a statement.
CRPRINT_ERROR_CLASS(EDatabaseError, EKymError);

// The silent abort: unwinds like an error, but nobody shows it.
class EAbort : public EKymError {
public:
    EAbort() : EKymError(QStringLiteral("Operation aborted")) {}
    const char* className() const noexcept override { return "EAbort"; }
};

// Ends the process early with an exit code; caught in main.
struct ProgramExit {
    int code = 0;
};
