#pragma once
// Base of the system's exceptions: the message is the text the operator is shown.

#include <QString>
#include <stdexcept>

class EError : public std::runtime_error {
public:
    explicit EError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& Message() const { return m_message; }

private:
    QString m_message;
};

// A text that is not the number or form it must be (hexadecimal, integer, address).
class EConvertError : public EError {
public:
    using EError::EError;
};

// A list position that does not exist (for example too few groups in a list of MACs).
class EListError : public EError {
public:
    using EError::EError;
};

// The operator's text of any exception: an EError's message, else what() in the local 8-bit
// encoding.
inline QString ExceptionText(const std::exception& error) {
    if (const auto* own = dynamic_cast<const EError*>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}
